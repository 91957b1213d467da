#pragma once

#include "platform/com_port.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// What the log shows when a connection opens, before the port's name.
inline const QString kConnectMessage = QStringLiteral("Connected to com port ");

// How long a reset keeps the line closed, so that the board sees DTR fall and restarts.
inline constexpr std::chrono::milliseconds kResetPause{300};

// The line to the scale, without widgets: it owns the serial component, set to the scale's
// line format, and connects, closes, holds the line down for a reset and sends commands.
//
// What happens on the line is told by signals, on the thread that owns the link: each piece
// of text the device sends, as the component hands it up, with its receive time; a connect
// to a port; the line's stop, by a close or because it hung up or failed; and each command
// that went out. A connect opens the port, then runs its announcement (the moment for the
// connect entry of a log), and only then raises DTR: the board restarts on DTR and talks at
// once, and what it says must come after that entry. Text comes only from the event loop,
// so none comes between the steps of a call of the link.
//
// Failures are EComPort with the user's text, thrown from the call that met them; a
// failure on the receiving side is told as a stop instead, and the link stays open.
class ScaleLink : public QObject {
    Q_OBJECT
public:
    // Runs once a connect has opened the port, before DTR rises, with the port's name.
    using Announce = std::function<void(const QString& port)>;

    explicit ScaleLink(std::chrono::milliseconds resetPause = kResetPause,
                       QObject* parent = nullptr);
    ~ScaleLink() override;

    // The serial component, for its state and, in tests, its settings.
    TBComPort& port() { return m_port; }
    const TBComPort& port() const { return m_port; }
    bool isOpen() const { return m_port.isOpen(); }

    // Opens portName, exactly as given, runs announce, tells connected and raises DTR.
    // Throws EComPort, changing nothing, when the port won't open; what announce or the
    // DTR throws leaves the line open, DTR low when announce threw.
    void connectTo(const QString& portName, const Announce& announce);
    // Closes the line, telling stopped, when it is open. Throws EComPort when the system
    // failed to discard what was pending; the port is released all the same.
    void close();
    // Waits the reset's pause on the calling thread: the line closed, the window still.
    void pauseForReset() const;
    // Sends the command's frame and tells commandSent once it is out; throws EComPort
    // when it could not be written or no line is open.
    void send(const QString& command);
    // Ends the receiving of an open line, as a read failure does, for a receiver that can
    // take no more; stopped tells why.
    void stopReceiving(const QString& why);

signals:
    // A piece of text the device sent, with the time it was received (milliseconds since
    // the epoch).
    void received(const QString& text, qint64 receivedAt);
    void connected(const QString& port);
    // The line brings no more text: it was closed (why is then empty), or it hung up or
    // failed while open.
    void stopped(const QString& why);
    void commandSent(const QByteArray& frame);

private:
    TBComPort m_port;
    std::chrono::milliseconds m_resetPause;
};
