#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <sys/types.h>
#include <vector>

#include "support/SelfSignedTls.h"

namespace keeltest {

// One request as the server read it.
struct RecordedRequest {
    std::string method;
    std::string target;                         // as sent, query included
    std::string path;                           // the target without its query
    std::map<std::string, std::string> headers; // field names in lower case
    std::string body;
};

// How the server answers one path.
struct HttpRoute {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // besides the framing fields and Connection
    std::string body;
    // "Range: bytes=N-" or "bytes=N-M" gets 206 with Content-Range, or 416
    // when N is past the end; without Range the whole body with 200.
    bool honourRange = false;
    int delayBeforeResponseMs = 0;
    // Sends the body in pieces of this size, pausing in between (0: at once).
    size_t chunkSize = 0;
    // "Transfer-Encoding: chunked" instead of Content-Length: each piece is
    // one chunk, and the last is followed by the end mark.
    bool chunkedEncoding = false;
    int delayBetweenChunksMs = 0;
    // Declares the whole body's Content-Length but closes the connection
    // after this many body bytes.
    size_t closeAfterBodyBytes = static_cast<size_t>(-1);
    // When not negative, the Content-Length declared instead of the body's
    // own (a server that announces more than it sends).
    int64_t declaredLength = -1;
    // Waits before answering until releaseHeld() or stop().
    bool holdUntilReleased = false;
    // Sends this many body bytes, then waits until releaseHeld() or stop()
    // before the rest.
    size_t holdAfterBodyBytes = static_cast<size_t>(-1);

    static HttpRoute withBody(std::string body, int status = 200) {
        HttpRoute route;
        route.status = status;
        route.body = std::move(body);
        return route;
    }
    // Sends the client on to `location` (a path or a whole URL).
    static HttpRoute redirectTo(std::string location, int status = 302) {
        HttpRoute route;
        route.status = status;
        route.headers.emplace_back("Location", std::move(location));
        return route;
    }
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: one accept thread, one
// thread per connection, every response with "Connection: close". Paths
// without a route get 404 "Not Found". Stopping (also by the destructor)
// ends sleeps and holds at once and joins every thread. Started with
// startTls(), it speaks HTTPS with a self-signed certificate made for it.
class LocalHttpServer {
public:
    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on an ephemeral port; false when the socket cannot be set up.
    bool start();
    // The same over TLS; false also when the certificate cannot be made.
    bool startTls();
    void stop();

    uint16_t port() const { return _port; }
    // "http://127.0.0.1:<port>" (or "https://...") followed by `path`.
    std::string url(const std::string& path) const;
    // TLS connections whose handshake failed.
    int failedHandshakes() const;

    void setRoute(const std::string& path, HttpRoute route);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount(const std::string& path) const;

    // Connections accepted whose response has not started its last piece,
    // now and at most. A client cannot see a response complete before its
    // connection left this count.
    int activeConnections() const;
    int maxActiveConnections() const;
    // Requests waiting in a hold (either kind).
    int heldRequests() const;
    // Lets every waiting hold answer; later holds wait again.
    void releaseHeld();

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<TlsSession> tls; // set when the handshake succeeded
        std::thread thread;
        bool active = true;
        bool done = false;
    };

    void acceptLoop();
    void serve(Connection* connection);
    bool readRequest(Connection* connection, RecordedRequest* request);
    ssize_t receive(Connection* connection, char* buffer, size_t length);
    bool sendAll(Connection* connection, const char* bytes, size_t length);
    void respond(Connection* connection, const RecordedRequest& request, const HttpRoute& route);
    // Sends the last piece of a response.
    bool sendLast(Connection* connection, const char* bytes, size_t length);
    void leaveActive(Connection* connection);
    // Sleeps unless the server stops first; false when it stopped.
    bool pause(int milliseconds);
    // Waits for releaseHeld(); false when the server stopped.
    bool hold();
    void reapFinished(); // with _mutex held

    std::unique_ptr<SelfSignedTls> _tls;
    int _listenFd = -1;
    uint16_t _port = 0;
    std::thread _acceptThread;

    mutable std::mutex _mutex; // guards everything below
    std::condition_variable _wake;
    bool _stopping = false;
    std::map<std::string, HttpRoute> _routes;
    std::vector<RecordedRequest> _requests;
    std::vector<std::unique_ptr<Connection>> _connections;
    int _active = 0;
    int _maxActive = 0;
    int _held = 0;
    int _failedHandshakes = 0;
    uint64_t _releaseCount = 0;
};

} // namespace keeltest
