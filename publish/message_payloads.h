#pragma once

#include "log/reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The JSON of the messages the terminal publishes, one line each, UTF-8.

// A reading: {"time": "2027-01-02T20:15:03.123+01:00", "weight": 12.5, "unit": "g",
// "stable": true, "text": "Weight: 12.5 g"}. The weight is a JSON number, shortest that
// reads back the same; null, with the unit, when the line's number is not one (or is
// beyond what a double holds). text is the line as the device sent it.
QByteArray readingPayload(QByteArrayView time, const Reading& reading, bool stable,
                          QByteArrayView line);

// What a station's status topic holds, retained.
enum class StationState { Connected, Disconnected, Offline };

// {"state": "connected", "port": "ttyUSB0"}, "disconnected" likewise, with "reason" when
// the line hung up or failed; {"state": "offline"} for a terminal that has gone. The port
// is left out while there is none.
QByteArray statusPayload(StationState state, const QString& port = {}, const QString& reason = {});

// Appends text as a JSON string, quotes included: the quote, the backslash and the control
// characters escaped, everything else as it is.
void appendJsonString(QByteArray& out, QByteArrayView utf8);
