/*
 * Makes a throwaway TLS server identity and wraps OpenSSL sessions for the test server. create()
 * generates a P-256 key, has makeCertificate sign a certificate for it with that same key, and
 * loads both into a server SSL_CTX. The context keeps its own references, so the local key and
 * certificate are freed right away. accept() runs the server handshake on a connected socket and
 * returns a TlsSession, which owns the SSL object until it is destroyed.
 */
#include "support/SelfSignedTls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace keeltest {

namespace {

// A certificate for 127.0.0.1 (name and address), valid for a day,
// signed with its own key.
X509* makeCertificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    if (certificate == nullptr) {
        return nullptr;
    }
    // The version value is zero-based, so 2 means X.509 v3, which the subjectAltName extension
    // requires.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting a minute in the past keeps the certificate valid for a client whose clock runs
    // slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // The issuer equals the subject, which makes the certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients that match by IP address check subjectAltName rather than CN.
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    bool ok = altName != nullptr && X509_add_ext(certificate, altName, -1) == 1;
    // X509_add_ext keeps its own copy, so the local extension is freed on both paths.
    X509_EXTENSION_free(altName);
    ok = ok && X509_sign(certificate, key, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

} // namespace

TlsSession::~TlsSession() {
    SSL_shutdown(_ssl); // close_notify, without waiting for the peer's
    SSL_free(_ssl);
}

ssize_t TlsSession::read(void* buffer, size_t length) {
    size_t count = 0;
    const int result = SSL_read_ex(_ssl, buffer, length, &count);
    if (result == 1) {
        return static_cast<ssize_t>(count);
    }
    // A clean close_notify from the client reads as 0, like recv at the end of a stream. Any other
    // failure, including a socket closed without close_notify, gives -1.
    return SSL_get_error(_ssl, result) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

bool TlsSession::writeAll(const char* bytes, size_t length) {
    while (length > 0) {
        size_t written = 0;
        // Repeats until every byte is written; any failed write gives false.
        if (SSL_write_ex(_ssl, bytes, length, &written) != 1) {
            return false;
        }
        bytes += written;
        length -= written;
    }
    return true;
}

std::unique_ptr<SelfSignedTls> SelfSignedTls::create() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = key != nullptr ? makeCertificate(key) : nullptr;
    SSL_CTX* context = certificate != nullptr ? SSL_CTX_new(TLS_server_method()) : nullptr;
    const bool ok = context != nullptr && SSL_CTX_use_certificate(context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    // Leaves no OpenSSL error queued on the calling thread after a failed create.
    if (!ok) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return nullptr;
    }
    return std::unique_ptr<SelfSignedTls>(new SelfSignedTls(context));
}

SelfSignedTls::~SelfSignedTls() {
    SSL_CTX_free(_context);
}

std::unique_ptr<TlsSession> SelfSignedTls::accept(int fd) {
    SSL* ssl = SSL_new(_context);
    if (ssl == nullptr) {
        return nullptr;
    }
    // SSL_accept blocks until the handshake finishes or fails, so it runs on the connection's own
    // thread.
    if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error(); // this thread's queue, for the next session
        return nullptr;
    }
    return std::make_unique<TlsSession>(ssl);
}

} // namespace keeltest
