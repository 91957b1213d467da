#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class TlsContext;
struct mosquitto;

// One connection to the broker, through the Eclipse Mosquitto client library, driven by
// the event loop of the thread that owns it (the publisher's): the library's socket is
// watched there, and every call into the library is made there. Nothing in it waits for
// the network but the look-up of the broker's name.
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

    explicit BrokerConnection(Params params, QObject* parent = nullptr);
    ~BrokerConnection() override;

    void open();
    // Up, and not saying goodbye: what is handed out now goes out on this connection.
    bool isConnected() const { return m_connected && !m_closing; }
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
    static void onConnect(mosquitto*, void* self, int code);
    static void onDisconnect(mosquitto*, void* self, int code);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void serveSocket(bool writable);
    // Goes on after a call into the library returned code, with errno as the call left
    // it: tells what its callbacks noted, and fails the connection on an error. Returns
    // whether the connection goes on.
    bool handle(int code);
    void fail(const QString& why, Failure kind = Failure::Retry);
    QString words(int code, int systemError) const;

    Params m_params;
    mosquitto* m_client = nullptr;
    std::unique_ptr<TlsContext> m_tls;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    // Children, so that they move with the connection to the thread that runs it.
    QTimer m_keepAlive{this};
    QTimer m_answerWait{this};
    QTimer m_flush{this};
    // What the library's callbacks told, for handle() to act on once the library has
    // returned: the broker's answer to the connect, the messages gone out, a disconnect.
    std::optional<int> m_refusal;
    std::vector<int> m_sent;
    std::optional<int> m_disconnect;
    QString m_libraryError;
    bool m_socketConnected = false;
    bool m_connected = false;
    bool m_closing = false;
    bool m_over = false;
};
