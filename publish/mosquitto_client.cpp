#include "publish/mosquitto_client.h"

#include "publish/socket_state.h"
#include "publish/tls_context.h"

#include <mosquitto.h>
#include <openssl/ssl.h>

#include <QSocketNotifier>

#include <cerrno>
#include <mutex>

namespace {

// How often the library is given the chance to keep the connection alive: often enough
// that a ping goes out in time, seldom enough that an idle link costs next to nothing.
constexpr std::chrono::seconds kKeepAliveTick{5};

void useLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The publisher's thread may still be looking up a name when the program ends;
        // OpenSSL's own clean-up at exit would then pull its tables from under it. The
        // system frees everything at exit anyway.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
        mosquitto_lib_init();
    });
}

// The broker's answer to a connect, MQTT 3.1.1's return codes.
QString refusalWords(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("the broker does not speak MQTT 3.1.1");
    case 2:
        return QStringLiteral("the broker refused the client id");
    case 3:
        return QStringLiteral("the broker is not available");
    case 4:
        return QStringLiteral("the broker refused the user name or password");
    case 5:
        return QStringLiteral("the broker refused the login: not authorised");
    default:
        return QStringLiteral("the broker refused the connection (code %1)").arg(code);
    }
}

} // namespace

MosquittoClient::MosquittoClient(Params params, Listener& listener, QObject* parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_listener(listener) {
    useLibrary();
    m_keepAlive.setInterval(kKeepAliveTick);
    m_keepAlive.callOnTimeout(this, [this] { handle(mosquitto_loop_misc(m_client)); });
    m_answerWait.setSingleShot(true);
    m_answerWait.setInterval(kAnswerWait);
    m_answerWait.callOnTimeout(this, [this] {
        fail(QStringLiteral("no answer from the broker in %1 s").arg(kAnswerWait.count()));
    });
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    m_flush.callOnTimeout(this, [this] { handle(MOSQ_ERR_SUCCESS); });
}

MosquittoClient::~MosquittoClient() {
    // The notifiers go before the library closes the socket they watch.
    m_readable.reset();
    m_writable.reset();
    if (m_client)
        mosquitto_destroy(m_client);
}

void MosquittoClient::open() {
    QString error;
    if (m_params.tls && !(m_tls = TlsContext::make(m_params.host, m_params.caFile, error))) {
        fail(error, Failure::NeedsUser);
        return;
    }
    m_client = mosquitto_new(m_params.clientId.toUtf8().constData(), true, this);
    if (!m_client) {
        fail(
            QStringLiteral("the client library could not start (%1)").arg(networkErrorWords(errno)),
            Failure::NeedsUser);
        return;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_client, kMostInFlight);
    if (!m_params.user.isEmpty()) {
        const QByteArray password = m_params.password.value_or(QString()).toUtf8();
        mosquitto_username_pw_set(m_client, m_params.user.toUtf8().constData(),
                                  m_params.password ? password.constData() : nullptr);
    }
    if (!m_params.willTopic.isEmpty())
        mosquitto_will_set(m_client, m_params.willTopic.constData(),
                           int(m_params.willPayload.size()), m_params.willPayload.constData(),
                           m_params.qos, true);
    if (m_tls) {
        // The library makes each connection's TLS from this context as it is, and adds
        // no checks of its own: the context has them all.
        mosquitto_opts_set(m_client, MOSQ_OPT_SSL_CTX, m_tls->context());
        mosquitto_int_option(m_client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    }
    mosquitto_connect_callback_set(m_client, &MosquittoClient::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MosquittoClient::onDisconnect);
    mosquitto_publish_callback_set(m_client, &MosquittoClient::onPublish);
    mosquitto_log_callback_set(m_client, &MosquittoClient::onLog);

    // The name is looked up here, on this thread; the connect itself goes on in the
    // background, and the socket tells when it is done.
    if (!handle(mosquitto_connect_async(m_client, m_params.host.toUtf8().constData(), m_params.port,
                                        kKeepAliveSeconds)))
        return;
    const int socket = mosquitto_socket(m_client);
    m_readable = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    m_writable = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_readable.get(), &QSocketNotifier::activated, this, [this] { serveSocket(false); });
    connect(m_writable.get(), &QSocketNotifier::activated, this, [this] { serveSocket(true); });
    m_keepAlive.start();
    m_answerWait.start();
}

std::optional<int> MosquittoClient::publish(const QByteArray& topic, const QByteArray& payload,
                                            int qos, bool retain) {
    int mid = 0;
    const int code = mosquitto_publish(m_client, &mid, topic.constData(), int(payload.size()),
                                       payload.constData(), qos, retain);
    // A message at QoS 0 may be out already, and told published, before its id is
    // returned: the telling waits for the next turn of the event loop.
    if (!m_sent.empty())
        m_flush.start();
    if (code != MOSQ_ERR_SUCCESS) {
        handle(code);
        return {};
    }
    // What the socket did not take at once goes out as it becomes writable, not only at
    // the next answer or keep-alive.
    watchWrites();
    return mid;
}

void MosquittoClient::close() {
    if (m_over)
        return;
    if (!m_connected) {
        fail({});
        return;
    }
    // The goodbye goes after what is being written; the library tells of it as a
    // disconnect of its own once it is out.
    m_closing = true;
    handle(mosquitto_disconnect(m_client));
}

void MosquittoClient::serveSocket(bool writable) {
    if (m_over)
        return;
    const int socket = mosquitto_socket(m_client);
    if (!m_socketConnected) {
        // The connect in the background has ended: the socket holds its outcome.
        if (const int error = pendingSocketError(socket)) {
            fail(networkErrorWords(error));
            return;
        }
        m_socketConnected = true;
    }
    // Reading also carries the TLS handshake on, which may wait to write as well as to
    // read; writing sends what is queued.
    if (!handle(mosquitto_loop_read(m_client, 1)))
        return;
    // The library keeps waiting for a handshake whose connection the broker has closed.
    if (m_tls && !m_connected && !writable && socketClosedByPeer(socket)) {
        fail(QStringLiteral("the broker closed the connection during the TLS handshake"));
        return;
    }
    handle(mosquitto_loop_write(m_client, 1));
}

bool MosquittoClient::handle(int code) {
    const int systemError = errno;
    if (m_over)
        return false;
    if (m_refusal) {
        const int refusal = *std::exchange(m_refusal, std::nullopt);
        if (refusal != 0) {
            fail(refusalWords(refusal), refusal == 3 ? Failure::Retry : Failure::NeedsUser);
            return false;
        }
        m_connected = true;
        m_answerWait.stop();
        // The library formats a line for every packet while anyone listens: only the
        // connect's failures are of use.
        mosquitto_log_callback_set(m_client, nullptr);
        m_listener.connected();
    }
    for (const int mid : std::exchange(m_sent, {}))
        m_listener.published(mid);
    if (m_over)
        return false;
    if (code != MOSQ_ERR_SUCCESS || m_disconnect) {
        const int why = code != MOSQ_ERR_SUCCESS ? code : *m_disconnect;
        if (m_closing && why == MOSQ_ERR_SUCCESS)
            fail({});
        else
            fail(words(why, systemError),
                 why == MOSQ_ERR_TLS ? Failure::NeedsUser : Failure::Retry);
        return false;
    }
    watchWrites();
    return true;
}

void MosquittoClient::watchWrites() {
    if (m_writable)
        m_writable->setEnabled(!m_socketConnected || mosquitto_want_write(m_client));
}

void MosquittoClient::fail(const QString& why, Failure kind) {
    if (m_over)
        return;
    m_over = true;
    m_keepAlive.stop();
    m_answerWait.stop();
    if (m_readable) {
        m_readable->setEnabled(false);
        m_writable->setEnabled(false);
    }
    // Told from the event loop, so that whoever hears it may drop the connection at once.
    QMetaObject::invokeMethod(
        this, [this, why, kind] { m_listener.failed(why, kind); }, Qt::QueuedConnection);
}

QString MosquittoClient::words(int code, int systemError) const {
    switch (code) {
    case MOSQ_ERR_ERRNO:
        return networkErrorWords(systemError);
    case MOSQ_ERR_EAI:
        return QStringLiteral("the broker's name was not found (%1)")
            .arg(lookupErrorWords(systemError));
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("the broker closed the connection");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("the broker stopped answering");
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        return QStringLiteral("the broker's answer broke the MQTT protocol");
    case MOSQ_ERR_TLS:
        if (m_tls && !m_tls->refusal().isEmpty())
            return QStringLiteral("the broker's certificate was refused: %1").arg(m_tls->refusal());
        return m_libraryError.isEmpty()
                   ? QStringLiteral("the TLS handshake failed")
                   : QStringLiteral("the TLS handshake failed (%1)").arg(m_libraryError);
    default:
        return asClause(QString::fromUtf8(mosquitto_strerror(code)));
    }
}

void MosquittoClient::onConnect(mosquitto*, void* self, int code) {
    static_cast<MosquittoClient*>(self)->m_refusal = code;
}

void MosquittoClient::onDisconnect(mosquitto*, void* self, int code) {
    static_cast<MosquittoClient*>(self)->m_disconnect = code;
}

void MosquittoClient::onPublish(mosquitto*, void* self, int mid) {
    static_cast<MosquittoClient*>(self)->m_sent.push_back(mid);
}

void MosquittoClient::onLog(mosquitto*, void* self, int level, const char* text) {
    // The library's own words for what failed in OpenSSL, for the user's message; nothing
    // of it is printed.
    if (level == MOSQ_LOG_ERR)
        static_cast<MosquittoClient*>(self)->m_libraryError =
            QString::fromUtf8(text).section(QStringLiteral(": "), 1).trimmed();
}
