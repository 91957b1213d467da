#pragma once

#include "publish/broker_client.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// One connection to the broker, through the Eclipse Mosquitto client library, driven by
// the event loop of the thread that owns it (the publisher's): the library's socket is
// watched there, and every call into the library is made there. Nothing in it waits for
// the network but the look-up of the broker's name. The library comes with the module of
// the publishing libraries, loaded by the first open() on that thread.
//
// open() starts connecting, over TLS when asked, with the login and a last will; the
// connection then tells connected once the broker has accepted it, or failed, once, with
// why in words, when it could not be made, was refused or was lost. A broker that takes
// the connection and says nothing fails it after kAnswerWait. Each message handed out is
// told published once the broker has acknowledged it (QoS 1) or it is written (QoS 0).
// It is a connection for one go: after failed, a new one is made.
class BrokerConnection : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kAnswerWait = BrokerClient::kAnswerWait;
    static constexpr int kMostInFlight = BrokerClient::kMostInFlight;
    using Params = BrokerClient::Params;
    using Failure = BrokerClient::Failure;

    explicit BrokerConnection(Params params, QObject* parent = nullptr);
    ~BrokerConnection() override;

    void open();
    // Up, and not saying goodbye: what is handed out now goes out on this connection.
    bool isConnected() const { return m_client && m_client->isConnected(); }
    // Hands a message to the library; returns its id, or none when the connection can't
    // take it (it then fails).
    std::optional<int> publish(const QByteArray& topic, const QByteArray& payload, int qos,
                               bool retain);
    // Says goodbye to the broker, which then publishes no will, and tells failed with an
    // empty why once the goodbye is out (at once, when the connection is not up).
    void close();

signals:
    void connected();
    void failed(const QString& why, BrokerConnection::Failure kind);
    void published(int mid);

private:
    // What the client tells, told on as the signals.
    struct Relay : BrokerClient::Listener {
        explicit Relay(BrokerConnection& owner)
            : connection(owner) {}
        void connected() override { emit connection.connected(); }
        void failed(const QString& why, Failure kind) override {
            emit connection.failed(why, kind);
        }
        void published(int mid) override { emit connection.published(mid); }
        BrokerConnection& connection;
    };

    // Tells failed from the event loop, as the client does.
    void failLater(const QString& why, Failure kind);

    Params m_params;
    Relay m_relay{*this};
    // The module's, a child of this connection, so that it moves with it to its thread.
    BrokerClient* m_client = nullptr;
    bool m_over = false;
};
