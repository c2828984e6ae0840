#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

struct ssl_ctx_st;
struct ssl_st;

namespace keeltest {

// The server side of one TLS session on a connected socket.
class TlsSession {
public:
    explicit TlsSession(ssl_st* ssl) : _ssl(ssl) {}
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // As recv(): bytes read, 0 at the end, -1 on an error.
    ssize_t read(void* buffer, size_t length);
    bool writeAll(const char* bytes, size_t length);

private:
    ssl_st* _ssl;
};

// A TLS server context whose certificate, for 127.0.0.1, is made when the
// context is: a fresh key, signed by itself, so no client that checks
// certificates trusts it.
class SelfSignedTls {
public:
    // Null when OpenSSL cannot make the key or the certificate.
    static std::unique_ptr<SelfSignedTls> create();
    ~SelfSignedTls();
    SelfSignedTls(const SelfSignedTls&) = delete;
    SelfSignedTls& operator=(const SelfSignedTls&) = delete;

    // Null when the handshake fails (as it does for a client that refuses
    // the certificate).
    std::unique_ptr<TlsSession> accept(int fd);

private:
    explicit SelfSignedTls(ssl_ctx_st* context) : _context(context) {}

    ssl_ctx_st* _context;
};

} // namespace keeltest
