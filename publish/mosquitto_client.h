#pragma once

#include "publish/broker_client.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QSocketNotifier;
class TlsContext;
struct mosquitto;

// The module's connection to the broker (see BrokerConnection, which says what it does):
// the Eclipse Mosquitto client library on the socket notifiers and timers of the thread
// that owns it, with OpenSSL's TLS.
class MosquittoClient : public QObject, public BrokerClient {
public:
    MosquittoClient(Params params, Listener& listener, QObject* parent);
    ~MosquittoClient() override;

    void open() override;
    bool isConnected() const override { return m_connected && !m_closing; }
    std::optional<int> publish(const QByteArray& topic, const QByteArray& payload, int qos,
                               bool retain) override;
    void close() override;

private:
    static void onConnect(mosquitto*, void* self, int code);
    static void onDisconnect(mosquitto*, void* self, int code);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void serveSocket(bool writable);
    // Watches the socket for room while the library has bytes to write.
    void watchWrites();
    // Goes on after a call into the library returned code, with errno as the call left
    // it: tells what its callbacks noted, and fails the connection on an error. Returns
    // whether the connection goes on.
    bool handle(int code);
    void fail(const QString& why, Failure kind = Failure::Retry);
    QString words(int code, int systemError) const;

    Params m_params;
    Listener& m_listener;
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
