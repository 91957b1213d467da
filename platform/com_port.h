#pragma once

#include "platform/arrival_notifier.h"
#include "platform/com_device.h"
#include "platform/com_settings.h"
#include "platform/receive_batcher.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// A serial port driven by the Qt event loop of the user-interface thread.
//
// Principles of operation. While the link is open an arrival notifier watches the device.
// The first bytes of a batch wake it; from then on, a single-shot timer looks at the line
// every few milliseconds and reads what has come, until the batch is due. A serial line
// delivers a reading a byte or a USB burst at a time; a notification per read would cut
// every reading into pieces, so what is read goes to a batcher (receive_batcher.h), which
// tells when a batch is due: once the line has been quiet for a while, once it is large,
// or once its first byte has waited long enough, with what has come since; a batch cut
// short ends at a line end. Each batch goes up to OnRxChar with the time its last byte
// was read; the bytes go up, and nothing is read back down. A large batch is handed over
// at once and the notifier takes the next bytes, so a flood is read as fast as it comes.
// While a write waits for a line that does not take its bytes, the line is still read as
// the event loop would read it, at the same moments, and the batches due meanwhile are
// handed over once the write has returned, with the times their bytes came.
// Nothing runs while the line is idle. Notifications come one at a time and in order, also
// while a modal dialog runs its own loop, and never inside a call of the link. A read
// failure or hang-up (a USB adapter pulled, the far side of a pseudo-terminal closed) ends
// notifications, after what had arrived, until the link is closed and opened again.
//
// The settings (the ComSettings members) are read by Open; Port can't change while the
// link is open. Errors are EComPort with the user's text.
class TBComPort : public ComSettings {
public:
    TBComPort();
    TBComPort(const TBComPort&) = delete;
    TBComPort& operator=(const TBComPort&) = delete;
    ~TBComPort();

    // Called with each batch of received bytes, in arrival order, never empty, and the
    // time its last byte was read from the line (milliseconds since the epoch). A failure
    // that escapes it ends notifications, as stopReceiving does.
    std::function<void(TBComPort& Sender, const QByteArray& Str, qint64 receivedAt)> OnRxChar;
    // Called once notifications have stopped while the link stays open (see
    // receiveError), after the notification under way, if any, has ended.
    std::function<void(TBComPort& Sender)> onRxStopped;

    const QString& Port() const { return m_port; }
    // Throws EComPort while the link is open.
    void SetPort(const QString& name);

    bool isOpen() const { return m_device.isOpen(); }

    // Opens Port exclusively with the settings, DTR and RTS low, and starts
    // notifications. True at once when already open; throws EComPort and leaves the link
    // closed on any failure.
    bool Open();

    // Discards pending input and output, stops notifications and closes. True at once when
    // not open. When the discard fails it throws EComPort, but the port is closed and
    // released all the same.
    bool Close();

    // Raises or lowers DTR; throws EComPort when the system refuses or no link is open.
    void SetDTR(bool on);
    // The DTR level last set on this link; low from every Open until SetDTR raises it.
    bool isDtrOn() const { return m_dtr; }

    // Writes Str and returns the count once every byte is out. Throws EComPort when the
    // write fails, when the write time-out passes before every byte is out, or when no
    // link is open; what a failed write left queued is discarded, so a retry goes alone.
    // What arrives meanwhile is received, and handed over once it has returned.
    int WriteStr(const QByteArray& Str);

    // Why notifications stopped while the link is open; empty while they go on.
    const QString& receiveError() const { return m_receiveError; }
    // Ends notifications until the link is opened again, as a failed read does, for why,
    // and drops what was received and not yet handed over; onRxStopped is told. For a
    // receiver that can take no more.
    void stopReceiving(const QString& why);

private:
    // Reads what has arrived, at an arrival or at a look the batcher asked for, and hands
    // over what is due.
    void takeArrivedBytes(bool atLook);
    // Ends notifications for why: after what had arrived when the line failed (handOver),
    // or dropping it, for a receiver that can take no more.
    void endReceiving(const QString& why, bool handOver);
    // Hands the oldest batch due to OnRxChar, unless a handler or a write is under way;
    // then waits for what the batcher asks for.
    void deliver();
    // The next batch due, or the stop, from the event loop.
    void deliverLater();
    void deliverPosted();
    // Waits for the look the batcher asked for, and for arrivals when it asks for them.
    void follow();
    // How long until the batcher's next look is due, none when it asks for none.
    std::optional<std::chrono::milliseconds> untilLook() const;
    // Reads and looks while a write waits, as the event loop would have.
    bool receivesWhileWriting() const;
    WhileWriting::Watch watchWhileWriting() const;
    void serveWhileWriting(bool arrived);

    ComDevice m_device;
    QString m_port = QStringLiteral("COM2");
    std::unique_ptr<ArrivalNotifier> m_arrival;
    std::unique_ptr<QTimer> m_lookDue;
    QElapsedTimer m_clock;
    ReceiveBatcher m_batcher;
    // What the batcher last asked to wait for; held back while a handler runs.
    ReceiveBatcher::Next m_next;
    // What the last read took, kept so that its room is not made again at every read.
    QByteArray m_read;
    bool m_notifying = false;
    bool m_writing = false;
    bool m_receiving = false;
    // Notifications have ended and onRxStopped is yet to be told.
    bool m_stopUntold = false;
    bool m_deliveryPosted = false;
    bool m_dtr = false;
    unsigned m_openCount = 0;
    QString m_receiveError;
};
