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
    const int check = ++m_check;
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
    const QString broker = brokerAddress(settings);
    connect(connection, &BrokerConnection::connected, connection, &BrokerConnection::close);
    connect(connection, &BrokerConnection::connected, this, [this, check, broker] {
        if (check == m_check)
            emit finished(true,
                          QStringLiteral("The broker at %1 accepted the connection.").arg(broker));
    });
    connect(connection, &BrokerConnection::failed, this, [this, check, broker](const QString& why) {
        // An empty why is the goodbye after an accepted connection.
        if (check == m_check && !why.isEmpty())
            emit finished(false, QStringLiteral("Could not connect to %1: %2.").arg(broker, why));
    });
    connect(connection, &BrokerConnection::failed, m_thread, &QThread::quit);
    connect(m_thread, &QThread::finished, connection, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(connection, &BrokerConnection::open, Qt::QueuedConnection);
}

void ConnectionCheck::drop() {
    ++m_check;
    // The connection goes with its thread's event loop, whatever it waits for now: at once,
    // or once a look-up of the broker's name returns.
    if (m_thread)
        m_thread->quit();
}
