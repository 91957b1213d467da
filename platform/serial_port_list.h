#pragma once

#include <QString>
#include <QStringList>

// Where the system lists its terminal devices, one entry a device.
inline const QString kSystemTtyClass = QStringLiteral("/sys/class/tty");

// Replaces list with the names of the serial ports listed under ttyClass (names such as
// ttyUSB0, each usable as a port name), sorted by the user's locale with case ignored;
// a name listed twice stays twice. An entry is a port when it has a device behind it,
// unless it is a UART placeholder whose type reads 0 (no hardware at that address).
// Throws EComPort, leaving list as it was, when the folder can't be opened or an
// entry can't be read.
void ListSerialPorts(QStringList& list, const QString& ttyClass = kSystemTtyClass);
