#pragma once

#include <QByteArray>
#include <QString>

// The text that crosses the line to the scale.

// Received bytes as text, in the user's locale encoding; a malformed byte becomes U+FFFD.
QString lineText(const QByteArray& bytes);

// A command as it goes out: its text in the user's locale encoding, then one CR.
QByteArray commandFrame(const QString& command);
