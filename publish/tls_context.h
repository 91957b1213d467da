#pragma once

#include <QString>

#include <memory>

struct ssl_ctx_st;

// The TLS settings of a connection to the broker at host: TLS 1.2 or later, and the
// broker's certificate checked against the CA certificates of caFile, or else the
// system's, and against the host name (or address) the user gave. Nothing turns the
// check off. The client library makes each connection's TLS from it.
class TlsContext {
public:
    // The context for host; none when caFile can't be read, with why in error.
    static std::unique_ptr<TlsContext> make(const QString& host, const QString& caFile,
                                            QString& error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* context() const { return m_context; }
    // Why the broker's certificate was refused, in words, the last time it was; empty
    // while none was.
    const QString& refusal() const { return m_refusal; }

private:
    explicit TlsContext(ssl_ctx_st* context);
    static int verify(int accepted, struct x509_store_ctx_st* store);

    ssl_ctx_st* m_context;
    QString m_refusal;
};

// Loads the system's trusted CA certificates into context; false, with why in error, when
// there are none to be had.
bool loadSystemCertificates(ssl_ctx_st* context, QString& error);
