#pragma once

#include "platform/arrival_notifier.h"
#include "platform/com_device.h"
#include "platform/com_settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// A serial port driven by the Qt event loop of the user-interface thread.
//
// Principles of operation. While the link is open an arrival notifier watches the
// device. The first bytes of a batch wake it; from then on, a single-shot timer looks
// at the line every few milliseconds and reads what has come, until the batch is due.
// A serial line delivers a reading a byte or a USB burst at a time; a notification per
// read would cut every reading into pieces, so the batch is handed to OnRxChar only once
// the line has been quiet for a while, once it is large, or once its first byte has
// waited long enough (see the constants in the source), with what has come since. The
// bytes go up, to OnRxChar; nothing is read back down. A batch cut short by size or time
// ends at its last line end, and what follows starts the next batch; a batch that holds no
// line end yet waits longer for one, so that a line that takes long to come stays whole.
// A large batch is handed over at once and the notifier takes the next bytes, so a flood
// is read as fast as it comes.
// Nothing runs while the line is idle. Notifications come one at a time and in order, also while a
// modal dialog runs its own loop. A read failure or hang-up (a USB adapter pulled, the far side of
// a pseudo-terminal closed) ends notifications until the link is closed and opened again.
//
// The settings (the ComSettings members) are read by Open; Port can't change while the
// link is open. Errors are EComPort with the user's text.
class TBComPort : public ComSettings {
public:
    TBComPort();
    TBComPort(const TBComPort&) = delete;
    TBComPort& operator=(const TBComPort&) = delete;
    ~TBComPort();

    // Called with each batch of received bytes, in arrival order, never empty: the bytes
    // waiting when it is called, unless the batch was cut at a line end. A failure that
    // escapes it ends notifications, as a read failure does.
    std::function<void(TBComPort& Sender, const QByteArray& Str)> OnRxChar;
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
    int WriteStr(const QByteArray& Str);

    // Why notifications stopped while the link is open; empty while they go on.
    const QString& receiveError() const { return m_receiveError; }
    // Ends notifications until the link is opened again, as a failed read does, for why;
    // onRxStopped is told. For a receiver that can take no more.
    void stopReceiving(const QString& why);

private:
    // Reads what has arrived, at an arrival or at a look while a batch trickles in, and
    // hands the batch over once it is done.
    void takeArrivedBytes(bool atLook);
    void listen();
    // Hands the first cut bytes of the batch to OnRxChar; without a cut, the whole batch
    // and what waits to be read.
    void notify(std::optional<qsizetype> cut);
    // Where a batch cut short by its time or size limit ends: after its last line end (its
    // last LF, or its last CR when it holds no LF), so that a line is never split; none
    // when it holds neither, and then the batch goes whole.
    std::optional<qsizetype> afterLastLineEnd() const;
    // Whether the batch is one line, ended by LF or CR LF, and nothing more.
    bool isOneWholeLine() const;

    ComDevice m_device;
    QString m_port = QStringLiteral("COM2");
    std::unique_ptr<ArrivalNotifier> m_arrival;
    std::unique_ptr<QTimer> m_batchDue;
    QElapsedTimer m_clock;
    QByteArray m_batch;
    qint64 m_batchStartMs = 0;
    qint64 m_lastByteMs = 0;
    bool m_notifying = false;
    bool m_receiving = false;
    bool m_dtr = false;
    unsigned m_openCount = 0;
    QString m_receiveError;
};
