/*
 * Builds an OpenSSL client context that checks the broker's certificate and host name, and keeps
 * the reason when a certificate is refused. make sets the rules and then loads the CA
 * certificates, giving no context if a step it checks fails; verify is called back during the
 * handshake. The object owns its context and frees it at the end.
 */
#include "publish/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// Takes the oldest error of this thread's queue and clears the rest, so that they don't turn up in
// the words of a later failure.
QString lastOpenSslError() {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return QString::fromUtf8(text);
}

} // namespace

std::unique_ptr<TlsContext> TlsContext::make(const QString& host, const QString& caFile,
                                             QString& error) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        error = lastOpenSslError();
        return {};
    }
    // From here on made owns the context, so each early return frees it.
    std::unique_ptr<TlsContext> made(new TlsContext(context));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &TlsContext::verify);
    // verify finds this object through the pointer, so the object must outlive the handshakes made
    // from its context.
    SSL_CTX_set_app_data(context, made.get());
    // The certificate must name the host as the user gave it: by name, or by address.
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context);
    const QByteArray name = host.toUtf8();
    // An address is tried first; that call fails for a name, which is then set as the host to
    // match.
    if (X509_VERIFY_PARAM_set1_ip_asc(check, name.constData()) != 1 &&
        X509_VERIFY_PARAM_set1_host(check, name.constData(), 0) != 1) {
        error = QStringLiteral("%1 is no host name a certificate can name").arg(host);
        return {};
    }
    if (caFile.isEmpty())
        return loadSystemCertificates(context, error) ? std::move(made) : nullptr;
    if (SSL_CTX_load_verify_locations(context, caFile.toLocal8Bit().constData(), nullptr) != 1) {
        error =
            QStringLiteral("the CA file %1 could not be read (%2)").arg(caFile, lastOpenSslError());
        return {};
    }
    return made;
}

TlsContext::TlsContext(ssl_ctx_st* context)
    : m_context(context) {}

TlsContext::~TlsContext() {
    SSL_CTX_free(m_context);
}

// OpenSSL calls a plain function, so the object is reached from the store by way of its SSL, that
// one's SSL_CTX and the app data set in make.
int TlsContext::verify(int accepted, X509_STORE_CTX* store) {
    if (accepted)
        return 1;
    // The reason is kept for the user; the handshake then fails as OpenSSL decides.
    const auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    self->m_refusal =
        QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
    return 0;
}
