/*
 * Forwards calls to a client made by the loaded libraries, whose answers return through m_relay as
 * signals. Until open() has made that client, publish() hands out nothing and close() reports the
 * end itself.
 */
#include "publish/broker_connection.h"

#include "publish/publish_libraries.h"

BrokerConnection::BrokerConnection(Params params, QObject* parent)
    : QObject(parent)
    , m_params(std::move(params)) {}

BrokerConnection::~BrokerConnection() {
    // The client goes while what it tells still has someone to hear it.
    delete m_client;
}

void BrokerConnection::open() {
    QString error;
    const PublishLibraries* libraries = publishLibraries(error);
    if (!libraries) {
        m_over = true;
        failLater(QStringLiteral("the MQTT libraries could not be loaded (%1)").arg(error),
                  Failure::NeedsUser);
        return;
    }
    m_client = libraries->client(m_params, m_relay, this);
    m_client->open();
}

std::optional<int> BrokerConnection::publish(const QByteArray& topic, const QByteArray& payload,
                                             int qos, bool retain) {
    if (!m_client)
        return {};
    return m_client->publish(topic, payload, qos, retain);
}

void BrokerConnection::close() {
    if (m_client) {
        m_client->close();
    } else if (!std::exchange(m_over, true)) {
        // Setting m_over first keeps a repeated close(), or one after the libraries failed to
        // load, from telling failed again.
        failLater({}, Failure::Retry);
    }
}

void BrokerConnection::failLater(const QString& why, Failure kind) {
    // Queued, so the caller's open() or close() returns before failed is emitted; Qt drops the
    // call if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, why, kind] { emit failed(why, kind); }, Qt::QueuedConnection);
}
