#!/usr/bin/python3
# Shows what a screen reader sees of the terminal's window: each accessible object with
# its role and name, as AT-SPI reports them. With a port name, it first connects the
# terminal to that port the way a screen-reader user would: it types the name into the
# port box and presses "Connect" through the accessibility bus alone, then waits for a
# weight reading to reach the readout. Run it on the desktop the terminal is on.
import sys
import time
import pyatspi


def find_terminal():
    for _ in range(50):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and "hx711" in (application.name or "").lower():
                return application
        time.sleep(0.1)
    sys.exit("the terminal is not on this desktop's accessibility bus")


def children(node):
    # A log holds too many rows to walk; its first few tell enough.
    count = min(node.childCount, 3) if node.getRoleName() == "list" else node.childCount
    for index in range(count):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield child


def descendants(node):
    yield node
    for child in children(node):
        yield from descendants(child)


def first(window, role, name=None):
    for node in descendants(window):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    sys.exit(f"no {role} {name or ''} in the window")


def connect(window, port):
    box = first(first(window, "combo box"), "text")
    box.queryEditableText().setTextContents(port)
    text = box.queryText()
    if text.getText(0, text.characterCount) != port:
        sys.exit("the port box did not take the name typed into it")
    button = first(window, "push button", "Connect").queryAction()
    button.doAction(0)
    for _ in range(50):
        if "Weight" in first(window, "label").name:
            return
        time.sleep(0.1)
    sys.exit("no weight reading reached the readout")


def show(node, depth=0):
    name = node.name.replace("\r", "\\r").replace("\n", "\\n")
    print("  " * depth + f"{node.getRoleName()}: {name!r}")
    for child in children(node):
        show(child, depth + 1)


terminal = find_terminal()
if len(sys.argv) > 1:
    connect(terminal, sys.argv[1])
show(terminal)
