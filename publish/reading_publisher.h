#pragma once

#include "publish/publish_settings.h"
#include "publish/publisher_state.h"
#include "publish/publisher_worker.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EventLog;
class QThread;
class ScaleLink;

// Publishes every reading of the log to an MQTT broker, as it enters the log, with the
// station's status: one more consumer of the log and the line, with no widgets.
//
// Principles of operation. On the window's thread it only copies each entry the log
// appends, and what the line does, and hands them on; everything else runs on a thread of
// its own (PublisherWorker): the readings' messages, the queue that keeps them through an
// outage, and the connection to the broker with its look-up, handshake and retries. The
// window never waits for the network; at the end it waits at most kGoodbyeWait for the
// goodbye to go out.
//
// Topics, under the settings' prefix: PREFIX/reading, a message a reading (see
// readingPayload), and PREFIX/status, retained (see statusPayload), whose last will says
// offline.
class ReadingPublisher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGoodbyeWait{1000};
    // Entries handed to the publisher's thread and not taken yet, at most: a flood faster
    // than that thread reads is let go beyond it, its readings counted as not sent, rather
    // than kept without bound.
    static constexpr qsizetype kMostHandedBytes = 32 << 20;

    // The tolerance the user chose in a plot that is open; none for the default.
    using ChosenTolerance = std::function<std::optional<double>()>;

    ReadingPublisher(const EventLog* log, const ScaleLink* link, QObject* parent = nullptr);
    ~ReadingPublisher() override;

    // Publishes, from the log's next entry on, with settings (or stops, when they say not
    // to) and the password, if any. port is the serial port the terminal is connected to,
    // or last was, which the default topics name. What is not sent of an earlier start
    // is dropped.
    void start(const PublishSettings& settings, const std::optional<QString>& password,
               const QString& port);
    // Stops publishing: the station says offline, and the connection ends.
    void stop();
    void setChosenTolerance(ChosenTolerance tolerance) { m_chosenTolerance = std::move(tolerance); }

    const PublisherState& state() const { return m_state; }
    // The readings that wait for the broker, and those dropped since the start.
    qsizetype waiting() const;
    qint64 dropped() const;
    QStringList stateLines() const { return publisherStateLines(m_state, waiting(), dropped()); }

signals:
    void stateChanged();
    // The broker refused the login or the certificate, or the settings can't work: told
    // once, with why, until a connection is accepted or publishing starts again.
    void refused(const QString& why);

private:
    struct Run;

    void handOver(qsizetype index);
    void post(PublisherWorker::Entry entry);

    const EventLog* m_log;
    const ScaleLink* m_link;
    ChosenTolerance m_chosenTolerance;
    std::unique_ptr<Run> m_run;
    int m_runs = 0;
    // Runs stopped that are still saying goodbye.
    std::vector<QThread*> m_ending;
    PublisherState m_state;
};
