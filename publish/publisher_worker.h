#pragma once

#include "log/event_log_entries.h"
#include "publish/broker_connection.h"
#include "publish/message_queue.h"
#include "publish/publish_settings.h"
#include "publish/publisher_state.h"
#include "publish/reading_messages.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The publisher's half that runs on a thread of its own: it takes the log's entries as
// they come, queues their readings, keeps a connection to the broker, sends the queue in
// order and the station's status, and after a failure tries again after a growing pause.
// Every call comes from the window's thread as a queued call; it tells its state back by
// signals, and its counts through Counts, which the window's thread reads when it likes.
class PublisherWorker : public QObject {
    Q_OBJECT
public:
    // The pauses before each new try after a failure, the last one repeated.
    static constexpr std::chrono::seconds kRetryPauses[] = {
        std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
        std::chrono::seconds(8), std::chrono::seconds(16), std::chrono::seconds(30)};

    struct Counts {
        std::atomic<qsizetype> waiting{0};
        std::atomic<qint64> dropped{0};
        // The bytes of the entries handed over and not taken yet, and the readings of those
        // the window's thread let go while there were too many (see ReadingPublisher).
        std::atomic<qsizetype> handedBytes{0};
        std::atomic<qint64> notTaken{0};
    };

    struct Setup {
        PublishSettings settings;
        std::optional<QString> password;
        // The serial port the terminal is connected to, or last was; empty for none yet.
        QString port;
        bool linkOpen = false;
    };

    // A log entry as the window's thread hands it over, with the tolerance chosen in the
    // plot then; or the log's clearing, which the plot's sign starts again with.
    struct Entry {
        QByteArray utf8;
        qint64 receivedAt = 0;
        EntryKind kind = EntryKind::Received;
        QString port;
        std::optional<double> tolerance;
        bool clearsLog = false;
    };

    // The entries handed over and not taken yet. The window's thread adds to it and calls
    // takeInbox() only when no call is on its way: a flood costs one call across the
    // threads for all the entries that came meanwhile.
    struct Inbox {
        std::mutex mutex;
        std::vector<Entry> entries;
        bool called = false;
    };

    PublisherWorker(Setup setup, std::shared_ptr<Counts> counts, std::shared_ptr<Inbox> inbox);

    void start();
    // Takes the entries handed over, in order.
    void takeInbox();
    void linkConnected(const QString& port);
    void linkStopped(const QString& why);
    // Tells the broker the station is offline and says goodbye, then ends the thread's
    // event loop.
    void stop();

signals:
    void stateChanged(const PublisherState& state);
    // A failure the user must see to: told once, until a connection is accepted.
    void refused(const QString& why);

private:
    bool topicsNamePort() const;
    void connectNow();
    void changeStation();
    void takeEntry(const Entry& entry);
    void onConnected();
    void onFailed(BrokerConnection* connection, const QString& why, BrokerConnection::Failure kind);
    void sendWaiting();
    void publishStatus();
    void setPhase(PublisherState::Phase phase, const QString& reason = {},
                  std::chrono::milliseconds retryIn = {});
    void finish();

    Setup m_setup;
    std::shared_ptr<Counts> m_counts;
    std::shared_ptr<Inbox> m_inbox;
    std::vector<Entry> m_taking;
    MessageQueue m_queue;
    ReadingMessages m_readings;
    BrokerConnection* m_connection = nullptr;
    // The port that the station's status and the connection's client id name.
    QString m_stationPort;
    QByteArray m_statusTopic;
    // The port and topic of the readings taken now: a connect entry changes them.
    QByteArray m_readingTopic;
    QString m_stopReason;
    // A child, so that it moves to the publisher's thread with the worker.
    QTimer m_retry{this};
    int m_failures = 0;
    bool m_userTold = false;
    // A connection to give way for another station's: it takes no more, and says goodbye
    // once the broker has acknowledged what it holds, so that nothing goes out twice.
    bool m_givingWay = false;
    bool m_stopping = false;
    PublisherState m_state;
};
