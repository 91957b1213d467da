#include "publish/tls_context.h"

#include <openssl/ssl.h>

bool loadSystemCertificates(ssl_ctx_st* context, QString& error) {
    // OpenSSL's own folder, which on Debian is the system's, /etc/ssl/certs.
    if (SSL_CTX_set_default_verify_paths(context) == 1)
        return true;
    error = QStringLiteral("the system's CA certificates could not be read");
    return false;
}
