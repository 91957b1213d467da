#include "platform/private/terminal_use_linux.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The device number of a terminal as /proc/PID/stat gives it (the tty_nr field).
dev_t fromTtyNumber(unsigned long number) {
    return makedev((number >> 8) & 0xfff, (number & 0xff) | ((number >> 12) & 0xfff00));
}

// The controlling terminal named in one process's stat line, or 0 for none. The command
// name in parentheses may hold blanks and parentheses itself, so the fields are counted
// from the last closing one: state, ppid, pgrp, session, then tty_nr.
dev_t controllingTerminal(const QByteArray& stat) {
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    constexpr qsizetype kTtyField = 4;
    if (fields.size() <= kTtyField)
        return 0;
    bool ok = false;
    const unsigned long number = fields[kTtyField].toULong(&ok);
    return ok && number != 0 ? fromTtyNumber(number) : 0;
}

bool isSameTerminal(const struct stat& a, const struct stat& b) {
    return S_ISCHR(a.st_mode) && a.st_dev == b.st_dev && a.st_rdev == b.st_rdev;
}

// Whether one of the process's descriptors is open on the terminal itself. A device number
// names a different pseudo-terminal in every devpts instance (containers, sandboxes and
// build roots mount their own), so a process whose terminal merely has the same number has
// its descriptors on another file system. A process whose descriptors may not be looked at
// can't be told apart, and counts as working at the terminal; one that has ended does not.
bool hasOpen(const QString& process, const struct stat& node) {
    DIR* descriptors = ::opendir(QFile::encodeName(process + QStringLiteral("/fd")).constData());
    if (!descriptors)
        return errno == EACCES || errno == EPERM;
    bool found = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        struct stat target {};
        if (::fstatat(::dirfd(descriptors), entry->d_name, &target, 0) == 0 &&
            isSameTerminal(target, node)) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

bool isSomeonesControllingTerminal(const struct stat& node, const QString& processes) {
    const QStringList entries = QDir(processes).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isProcess = false;
        entry.toUInt(&isProcess);
        if (!isProcess)
            continue;
        const QString process = processes + u'/' + entry;
        QFile stat(process + QStringLiteral("/stat"));
        // A process that ended meanwhile has nothing to say.
        if (stat.open(QIODevice::ReadOnly) && controllingTerminal(stat.readAll()) == node.st_rdev &&
            hasOpen(process, node))
            return true;
    }
    return false;
}

// The device numbers of what the terminal class names as the active console, written as
// MAJOR:MINOR in each entry's dev file.
bool isActiveConsole(dev_t device, const QString& ttyClass) {
    QFile active(ttyClass + QStringLiteral("/console/active"));
    if (!active.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> names = active.readAll().simplified().split(' ');
    for (const QByteArray& name : names) {
        QFile dev(ttyClass + u'/' + QString::fromLocal8Bit(name) + QStringLiteral("/dev"));
        if (!dev.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> numbers = dev.readAll().trimmed().split(':');
        if (numbers.size() == 2 && makedev(numbers[0].toUInt(), numbers[1].toUInt()) == device)
            return true;
    }
    return false;
}

bool isConsoleNode(dev_t device, const QStringList& consoles) {
    for (const QString& console : consoles) {
        struct stat info {};
        if (::stat(QFile::encodeName(console).constData(), &info) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == device)
            return true;
    }
    return false;
}

} // namespace

bool isTerminalInUse(const struct stat& node, const TerminalUseSources& sources) {
    return isConsoleNode(node.st_rdev, sources.consoles) ||
           isActiveConsole(node.st_rdev, sources.ttyClass) ||
           isSomeonesControllingTerminal(node, sources.processes);
}
