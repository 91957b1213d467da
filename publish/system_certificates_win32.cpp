/*
 * Copies the ROOT store's certificates one by one into the context's own store, and succeeds when
 * at least one went in.
 */
#include "publish/tls_context.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <windows.h>

#include <wincrypt.h>

bool loadSystemCertificates(ssl_ctx_st* context, QString& error) {
    // OpenSSL knows no Windows certificate store: the certificates of the user's and the
    // machine's trusted roots are copied into its own.
    HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
    if (!roots) {
        error = QStringLiteral("the system's CA certificates could not be read");
        return false;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int loaded = 0;
    // Each call frees the certificate context passed to it, so the loop must not free it, even
    // when it skips one.
    for (PCCERT_CONTEXT each = CertEnumCertificatesInStore(roots, nullptr); each;
         each = CertEnumCertificatesInStore(roots, each)) {
        // d2i_X509 moves the pointer it is given, so it gets a copy.
        const unsigned char* bytes = each->pbCertEncoded;
        X509* certificate = d2i_X509(nullptr, &bytes, long(each->cbCertEncoded));
        if (!certificate)
            continue;
        loaded += X509_STORE_add_cert(store, certificate) == 1 ? 1 : 0;
        // The store holds its own reference to what it took, so ours is released either way.
        X509_free(certificate);
    }
    CertCloseStore(roots, 0);
    if (loaded > 0)
        return true;
    error = QStringLiteral("the system holds no trusted CA certificates");
    return false;
}
