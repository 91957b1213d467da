#pragma once

// A port list that names none of the machine's own ports, for windows made by tests.

#include <QFileInfo>
#include <QTemporaryDir>

#ifdef _WIN32
// On Windows the list is a registry key, and one that does not exist lists no port.
inline QString ownPortList(const QTemporaryDir& folder) {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\HX711 terminal tests\\") +
           QFileInfo(folder.path()).fileName();
}
#else
// On Linux the list is a folder laid out as /sys/class/tty: an empty one lists no port.
inline QString ownPortList(const QTemporaryDir& folder) {
    return folder.path();
}
#endif
