#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// One connection to the broker as the publishing libraries' module makes it (see
// PublishLibraries): the calls of BrokerConnection, which drives it, and what it tells
// back through a Listener, on the thread that owns it. Only virtual calls cross between
// the terminal and the module, so that neither needs the other's code.
class BrokerClient {
public:
    static constexpr std::chrono::seconds kAnswerWait{10};
    // The broker's keep-alive: how long a quiet connection goes before either side asks.
    static constexpr int kKeepAliveSeconds = 30;
    // Messages handed to the library and not yet acknowledged, at most: enough to keep a
    // local broker busy, few enough that a lost connection has little to send again.
    static constexpr int kMostInFlight = 64;

    struct Params {
        QString host;
        int port = 0;
        bool tls = false;
        QString caFile;
        QString user;
        std::optional<QString> password;
        QString clientId;
        // The last will, published retained by the broker when the connection is lost
        // without a goodbye; none without a topic.
        QByteArray willTopic;
        QByteArray willPayload;
        int qos = 1;
    };

    // Whether a failure goes away by trying again, or needs the user: a refused login or
    // certificate, or settings that can't work.
    enum class Failure { Retry, NeedsUser };

    // What a client tells, each as BrokerConnection's signal of the same name says.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void connected() = 0;
        virtual void failed(const QString& why, Failure kind) = 0;
        virtual void published(int mid) = 0;
    };

    virtual ~BrokerClient() = default;
    virtual void open() = 0;
    virtual bool isConnected() const = 0;
    virtual std::optional<int> publish(const QByteArray& topic, const QByteArray& payload, int qos,
                                       bool retain) = 0;
    virtual void close() = 0;
};
