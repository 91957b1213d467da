#pragma once

#include <QString>
#include <QStringList>

// Where the system lists its serial ports: on Linux the folder of its terminal devices,
// one entry a device; on Windows the registry key, named with its root, that holds one
// value a port, whose data is the port's name (COM3).
extern const QString kSystemPortList;

// Replaces list with the names of the serial ports listed at source, each usable as a
// port name, sorted by the user's locale with case ignored; a name listed twice stays
// twice. Throws EComPort, leaving list as it was, when the list can't be opened or an
// entry can't be read.
//
// On Linux source is a folder laid out as /sys/class/tty (names such as ttyUSB0): an
// entry is a port when it has a device behind it, unless it is a UART placeholder whose
// type reads 0 (no hardware at that address). On Windows source is a registry key laid
// out as SERIALCOMM; a key that does not exist lists no port, as Windows makes it only
// once a serial port has appeared.
void ListSerialPorts(QStringList& list, const QString& source = kSystemPortList);

// Sorts port names by the user's locale with case ignored, so COM10 comes before COM3.
void sortPortNames(QStringList& names);
