#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class TBComPort;

// The line to the scale: its settings, the text that crosses it, and the command frames.

// What the log shows when a connection opens, before the port's name.
inline const QString kConnectMessage = QStringLiteral("Connected to com port ");

// How long a reset keeps the line closed, so that the board sees DTR fall and restarts.
inline constexpr std::chrono::milliseconds kResetPause{300};

// The line format and time-outs the scale is spoken to with: 9600 baud 8N1, 2 KiB
// queues, reads that never wait, writes given 100 ms a byte plus a second.
void configureLink(TBComPort& link);

// Received bytes as text, in the user's locale encoding; a malformed byte becomes U+FFFD.
QString lineText(const QByteArray& bytes);

// A command as it goes out: its text in the user's locale encoding, then one CR.
QByteArray commandFrame(const QString& command);
