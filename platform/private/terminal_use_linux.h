#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Where the system tells which terminals people work at: each process's status under
// /proc names its controlling terminal and its descriptors show what it has open, and the
// terminal class names the console. Tests give folders of their own.
struct TerminalUseSources {
    QString processes = QStringLiteral("/proc");
    QString ttyClass = QStringLiteral("/sys/class/tty");
    QStringList consoles = {QStringLiteral("/dev/console"), QStringLiteral("/dev/tty0")};
};

// True when the terminal whose node the system described in `node` (as stat() gives it)
// is some session's controlling terminal or the system console. Such a terminal belongs
// to whoever types at it: taking it over would read their keystrokes and change their
// line. The system answers TIOCGSID only for the caller's own terminal, so the processes'
// status is looked at instead, as ps does. Looking through every process takes
// milliseconds, so callers look before they open the device.
bool isTerminalInUse(const struct stat& node, const TerminalUseSources& sources = {});
