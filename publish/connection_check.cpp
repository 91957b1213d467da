#include "publish/connection_check.h"

#include "publish/broker_connection.h"
#include "publish/publish_settings.h"

#include <QThread>

ConnectionCheck::ConnectionCheck(QObject* parent)
    : QObject(parent) {}

ConnectionCheck::~ConnectionCheck() {
    drop();
}

void ConnectionCheck::start(const PublishSettings& settings,
                            const std::optional<QString>& password) {
    drop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MQTT connection check"));
    // The connection lives on the check's thread, and ends it once it is over.
    auto* connection = new BrokerConnection({settings.host,
                                             settings.port,
                                             settings.tls,
                                             settings.caFile,
                                             settings.user,
                                             password,
                                             clientId(settings, {}) + QStringLiteral("-check"),
                                             {},
                                             {},
                                             settings.qos});
    connection->moveToThread(m_thread);
    m_run = connection;
    const QString broker = brokerAddress(settings);
    connect(connection, &BrokerConnection::connected, connection, &BrokerConnection::close);
    connect(connection, &BrokerConnection::connected, this, [this, connection, broker] {
        if (m_run == connection)
            emit finished(true,
                          QStringLiteral("The broker at %1 accepted the connection.").arg(broker));
    });
    connect(connection, &BrokerConnection::failed, this,
            [this, connection, broker](const QString& why) {
                if (m_run != connection || why.isEmpty())
                    return;
                emit finished(false,
                              QStringLiteral("Could not connect to %1: %2.").arg(broker, why));
            });
    connect(connection, &BrokerConnection::failed, m_thread, &QThread::quit);
    connect(m_thread, &QThread::finished, connection, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(connection, &BrokerConnection::open, Qt::QueuedConnection);
}

void ConnectionCheck::drop() {
    if (!m_thread)
        return;
    // The thread ends once the connection is over, whatever it waits for now; its
    // telling no longer reaches this check.
    QMetaObject::invokeMethod(
        m_run, [connection = static_cast<BrokerConnection*>(m_run)] { connection->close(); },
        Qt::QueuedConnection);
    m_run = nullptr;
    m_thread = nullptr;
}
