/*
 * Takes log entries from a shared inbox, turns them into queued readings and feeds these to one
 * broker connection at a time, next to a status message about the serial link. connectNow opens a
 * connection, whose signals drive the rest: onConnected and each acknowledgement send more, and
 * onFailed retries, changes station or finishes. Three ports are kept apart: m_setup.port is the
 * link's latest, m_stationPort the one the connection was made for, and m_readingTopic names the
 * one the entries being taken came from.
 */
#include "publish/publisher_worker.h"

#include "publish/message_payloads.h"

#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

QByteArray topic(const PublishSettings& settings, const QString& port, const char* level) {
    return (topicPrefix(settings, port) + u'/' + QLatin1String(level)).toUtf8();
}

} // namespace

PublisherWorker::PublisherWorker(Setup setup, std::shared_ptr<Counts> counts,
                                 std::shared_ptr<Inbox> inbox)
    : m_setup(std::move(setup))
    , m_counts(std::move(counts))
    , m_inbox(std::move(inbox)) {
    m_retry.setSingleShot(true);
    m_retry.callOnTimeout(this, [this] { connectNow(); });
}

void PublisherWorker::start() {
    m_readingTopic = topic(m_setup.settings, m_setup.port, "reading");
    if (topicsNamePort() && m_setup.port.isEmpty())
        setPhase(PublisherState::Phase::WaitingForPort);
    else
        connectNow();
}

// One of the two left empty is enough, as its default is built from the port.
bool PublisherWorker::topicsNamePort() const {
    return m_setup.settings.topicPrefix.isEmpty() || m_setup.settings.clientId.isEmpty();
}

void PublisherWorker::connectNow() {
    const PublishSettings& settings = m_setup.settings;
    // Fixed for the life of this connection, so that linkConnected can tell whether a later port
    // means another station.
    m_stationPort = m_setup.port;
    m_statusTopic = topic(settings, m_stationPort, "status");
    BrokerConnection::Params params{settings.host,
                                    settings.port,
                                    settings.tls,
                                    settings.caFile,
                                    settings.user,
                                    m_setup.password,
                                    clientId(settings, m_stationPort),
                                    m_statusTopic,
                                    statusPayload(StationState::Offline),
                                    settings.qos};
    auto* connection = new BrokerConnection(std::move(params), this);
    m_connection = connection;
    m_givingWay = false;
    connect(connection, &BrokerConnection::connected, this, &PublisherWorker::onConnected);
    connect(connection, &BrokerConnection::published, this, [this](int mid) {
        // An acknowledgement makes room in flight, which sendWaiting fills. While giving way
        // nothing new is sent, and the last acknowledgement closes the connection.
        m_queue.acknowledge(mid);
        if (m_givingWay && m_queue.handedOut() == 0)
            m_connection->close();
        sendWaiting();
    });
    // The connection is passed along so that onFailed can tell a late signal of a replaced one
    // from that of the current one.
    connect(connection, &BrokerConnection::failed, this,
            [this, connection](const QString& why, BrokerConnection::Failure kind) {
                onFailed(connection, why, kind);
            });
    setPhase(PublisherState::Phase::Connecting);
    connection->open();
}

void PublisherWorker::onConnected() {
    // After a success the next trouble starts again at the first pause, and the user may be told
    // again.
    m_failures = 0;
    m_userTold = false;
    setPhase(PublisherState::Phase::Publishing);
    publishStatus();
    sendWaiting();
}

void PublisherWorker::onFailed(BrokerConnection* connection, const QString& why,
                               BrokerConnection::Failure kind) {
    // Deleted later, as this runs inside a signal of that very object.
    connection->deleteLater();
    if (connection != m_connection)
        return;
    m_connection = nullptr;
    // What the broker did not acknowledge goes out again, first, on the next connection.
    m_queue.takeBackHandedOut();
    if (m_stopping) {
        finish();
        return;
    }
    // A goodbye of our own, for a station of another port.
    if (why.isEmpty()) {
        // m_setup.port already holds the new port here, so the next connection is made for it.
        connectNow();
        return;
    }
    // Retries go on even so, but the user is told once until a connection succeeds.
    if (kind == BrokerConnection::Failure::NeedsUser && !m_userTold) {
        m_userTold = true;
        emit refused(why);
    }
    // The first failure takes the first pause, the second the next, and once the list is used up
    // its last pause repeats.
    const auto pause =
        kRetryPauses[std::min<std::size_t>(m_failures++, std::size(kRetryPauses) - 1)];
    m_retry.start(pause);
    setPhase(PublisherState::Phase::Retrying, why, pause);
}

void PublisherWorker::takeInbox() {
    {
        // The swap keeps the lock short, as the entries are worked through after it is released.
        // m_taking is empty at this point, so the inbox is left empty and called is reset under
        // the same lock.
        const std::lock_guard lock(m_inbox->mutex);
        m_taking.swap(m_inbox->entries);
        m_inbox->called = false;
    }
    for (const Entry& entry : m_taking)
        takeEntry(entry);
    m_taking.clear();
}

void PublisherWorker::takeEntry(const Entry& entry) {
    // Given back for every entry, even one that only clears the log, or the count of handed bytes
    // would creep up.
    m_counts->handedBytes.fetch_sub(entry.utf8.size(), std::memory_order_relaxed);
    if (entry.clearsLog) {
        m_readings.restart();
        return;
    }
    // Each entry carries its own tolerance, which must be set before its text is read.
    m_readings.setChosenTolerance(entry.tolerance);
    switch (entry.kind) {
    case EntryKind::Received:
        m_readings.addReceived(entry.utf8, entry.receivedAt, m_readingTopic, m_queue);
        sendWaiting();
        return;
    case EntryKind::Connect:
        // What follows comes from that port, whenever the link tells of it.
        m_readingTopic = topic(m_setup.settings, entry.port, "reading");
        break;
    case EntryKind::Message:
        break;
    }
    m_readings.addOther(entry.receivedAt);
}

void PublisherWorker::linkConnected(const QString& port) {
    m_setup.port = port;
    m_setup.linkOpen = true;
    m_stopReason.clear();
    // Moving from /dev/ttyUSB0 to /dev/ttyUSB1 changes the station; the same port opened again
    // only renews the status. With both prefix and client id given, no port changes it.
    if (topicsNamePort() && (m_state.phase == PublisherState::Phase::WaitingForPort ||
                             portTopicName(port) != portTopicName(m_stationPort)))
        changeStation();
    else
        publishStatus();
}

void PublisherWorker::linkStopped(const QString& why) {
    m_setup.linkOpen = false;
    m_stopReason = why;
    publishStatus();
}

void PublisherWorker::changeStation() {
    // Another port is another station, with its own status topic, last will and client
    // id: a connection of its own. A connection that is up says goodbye first, once what
    // it holds is acknowledged, and the new one follows; one still trying gives way at
    // once.
    if (m_connection && m_connection->isConnected()) {
        // Stops sendWaiting, so the readings in flight can only become fewer; onFailed opens the
        // new connection after the close.
        m_givingWay = true;
        if (m_queue.handedOut() == 0)
            m_connection->close();
        return;
    }
    // m_connection is cleared first, so a signal still to come from the old connection is ignored
    // by onFailed.
    if (m_connection)
        std::exchange(m_connection, nullptr)->deleteLater();
    // A retry still pending would open a second connection.
    m_retry.stop();
    connectNow();
}

void PublisherWorker::sendWaiting() {
    // Hands out readings up to the limit in flight. One leaves the waiting part only once publish
    // has returned its id, so a reading that could not be sent stays next in line.
    while (m_connection && m_connection->isConnected() && !m_givingWay && m_queue.hasWaiting() &&
           m_queue.handedOut() < BrokerConnection::kMostInFlight) {
        const MessageQueue::Reading& next = m_queue.next();
        const std::optional<int> mid = m_connection->publish(next.topic, m_readings.payload(next),
                                                             m_setup.settings.qos, false);
        if (!mid)
            break;
        m_queue.handOut(*mid);
    }
    // Reached even when nothing could be sent, so the counts also follow a queue that grows
    // without a connection.
    m_counts->waiting.store(m_queue.unsent(), std::memory_order_relaxed);
    m_counts->dropped.store(m_queue.dropped(), std::memory_order_relaxed);
}

void PublisherWorker::publishStatus() {
    if (!m_connection || !m_connection->isConnected())
        return;
    const QByteArray payload =
        statusPayload(m_setup.linkOpen ? StationState::Connected : StationState::Disconnected,
                      m_setup.port, m_stopReason);
    m_connection->publish(m_statusTopic, payload, m_setup.settings.qos, true);
}

// With no connection up there is nobody to tell, and the worker finishes at once. Otherwise
// finish() is reached through onFailed, which checks m_stopping before it would reconnect.
void PublisherWorker::stop() {
    m_stopping = true;
    m_retry.stop();
    if (!m_connection || !m_connection->isConnected()) {
        finish();
        return;
    }
    // A goodbye makes the broker forget the will: the status says offline itself.
    m_connection->publish(m_statusTopic, statusPayload(StationState::Offline), m_setup.settings.qos,
                          true);
    m_connection->close();
}

void PublisherWorker::finish() {
    // Already null when onFailed calls this; a connection still trying is deleted here.
    delete std::exchange(m_connection, nullptr);
    setPhase(PublisherState::Phase::Off);
    thread()->quit();
}

void PublisherWorker::setPhase(PublisherState::Phase phase, const QString& reason,
                               std::chrono::milliseconds retryIn) {
    // The pause becomes a deadline, so whoever shows the state later can work out the seconds
    // left.
    m_state = {phase, brokerAddress(m_setup.settings), reason, QDeadlineTimer(retryIn)};
    emit stateChanged(m_state);
}
