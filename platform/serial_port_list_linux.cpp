/*
 * Walks the entries of a folder of terminal devices and keeps the names that have a device and are
 * not empty UART slots. Names gather in a local list that is assigned to the caller's only after
 * the whole walk, so a throw midway changes nothing there.
 */
#include "platform/serial_port_list.h"

#include "platform/com_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

[[noreturn]] void fail(const QString& reason) {
    throw EComPort(ComText::portListUnreadable, reason);
}

// A UART that the kernel reserved but found no hardware for reports type 0.
bool isEmptyUartSlot(const QDir& entry) {
    QFile type(entry.filePath(QStringLiteral("type")));
    // An entry with no type file is not an empty slot, so it stays in the list.
    if (!type.exists())
        return false;
    if (!type.open(QIODevice::ReadOnly))
        fail(type.fileName() + QStringLiteral(": ") + type.errorString());
    const QByteArray value = type.readAll().trimmed();
    // A failed readAll may return partial or empty data, which would compare unequal to 0 and pass
    // as a real port, so the error is asked for separately.
    if (type.error() != QFileDevice::NoError)
        fail(type.fileName() + QStringLiteral(": ") + type.errorString());
    return value == "0";
}

} // namespace

const QString kSystemPortList = QStringLiteral("/sys/class/tty");

void ListSerialPorts(QStringList& list, const QString& source) {
    const QDir folder(source);
    if (!folder.exists() || !folder.isReadable())
        fail(source + QStringLiteral(": the folder can't be opened"));

    QStringList names;
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const QDir entry(folder.filePath(name));
        // A link that leads nowhere does not exist for QFileInfo, so a dangling device link also
        // drops the entry.
        if (!QFileInfo(entry.filePath(QStringLiteral("device"))).exists())
            continue;
        if (!isEmptyUartSlot(entry))
            names.append(name);
    }

    sortPortNames(names);
    list = names;
}
