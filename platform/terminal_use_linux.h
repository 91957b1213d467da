#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Where the system tells which terminals people work at: each process's status under
// /proc names its controlling terminal, and the terminal class names the console.
// Tests give folders of their own.
struct TerminalUseSources {
    QString processes = QStringLiteral("/proc");
    QString ttyClass = QStringLiteral("/sys/class/tty");
    QStringList consoles = {QStringLiteral("/dev/console"), QStringLiteral("/dev/tty0")};
};

// True when the terminal device is some session's controlling terminal or the system
// console. Such a terminal belongs to whoever types at it: taking it over would read their
// keystrokes and change their line. The system answers TIOCGSID only for the caller's own
// terminal, so the processes' status is looked at instead, as ps does.
bool isTerminalInUse(dev_t device, const TerminalUseSources& sources = {});
