#pragma once

#include <QString>

// The name of a connection's recording, without its ".log": the connect's local time as
// YYYY-MM-DDTHH-MM-SS, "_", and the last path component of its port (ttyUSB0 of
// /dev/ttyUSB0, COM3), in which every character that a Windows file name refuses (the
// control characters and < > : " / \ | ? *) is "_", so that a recording keeps its name on
// any system it is copied to. connectedAt is in milliseconds since the epoch.
QString recordingName(qint64 connectedAt, const QString& port);
