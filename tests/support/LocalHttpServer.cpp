#include "support/LocalHttpServer.h"

#include "support/SelfSignedTls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace keeltest {

namespace {

// Heads larger than this are refused. The size check runs before each read, so up to one more
// buffer of 4096 bytes can arrive before it trips.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// Each drain poll in serve waits at most this long, so a client that stays silent this long ends
// the drain.
constexpr int kDrainTimeoutMs = 2000;

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs at both ends, and gives empty for an empty or all-blank string. Example:
// " a b\t" has begin 1 and last non-blank 3, giving length 3 and "a b".
std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Codes not listed still get a complete status line, with the word Status as the reason.
const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// send may write fewer bytes than asked, so this loops. EINTR retries, and any other error gives
// false. MSG_NOSIGNAL makes a peer that already closed produce an error instead of a SIGPIPE in
// the test process.
bool sendAllPlain(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Lower-case hex without a prefix, as chunk sizes need it. For example, 4096 becomes 1000.
std::string hexNumber(size_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%zx", value);
    return text;
}

// "bytes=N-" or "bytes=N-M" against a body of `size` bytes.
enum class RangeResult { None, Satisfiable, Unsatisfiable };
// start is parsed from the beginning of the bounds, and stop from after the dash, clamped to
// size-1. A missing dash, or a suffix form like bytes=-5 (dash at 0), gives None, so the whole
// body is served. A start at or past size is unsatisfiable, which makes every range on an empty
// body unsatisfiable. Example with size 10: bytes=3-20 gives 3..9, and bytes=12- gives
// Unsatisfiable.
RangeResult parseRange(const std::string& value, size_t size, size_t* first, size_t* last) {
    const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0) {
        return RangeResult::None;
    }
    const std::string bounds = value.substr(prefix.size());
    const size_t dash = bounds.find('-');
    if (dash == std::string::npos || dash == 0) {
        return RangeResult::None;
    }
    const unsigned long long start = std::strtoull(bounds.c_str(), nullptr, 10);
    if (start >= size) {
        return RangeResult::Unsatisfiable;
    }
    // With nothing after the dash, as in bytes=N-, the range runs to the last byte.
    unsigned long long stop = size - 1;
    if (dash + 1 < bounds.size()) {
        stop = std::min<unsigned long long>(std::strtoull(bounds.c_str() + dash + 1, nullptr, 10), size - 1);
    }
    // For example, bytes=5-2 reaches this point with stop below start.
    if (stop < start) {
        return RangeResult::Unsatisfiable;
    }
    *first = static_cast<size_t>(start);
    *last = static_cast<size_t>(stop);
    return RangeResult::Satisfiable;
}

} // namespace

// stop() joins every thread that still uses this object before its members are destroyed.
LocalHttpServer::~LocalHttpServer() {
    stop();
}

// A call while already listening only reports whether the running server speaks TLS, and makes no
// new context. _tls is set before start() creates any thread, so every serve thread sees it.
bool LocalHttpServer::startTls() {
    if (_listenFd >= 0) {
        return _tls != nullptr;
    }
    _tls = SelfSignedTls::create();
    return _tls != nullptr && start();
}

int LocalHttpServer::failedHandshakes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _failedHandshakes;
}

// Both paths return a byte count, 0 at the end of the stream, or a negative value on an error;
// readRequest relies on that.
ssize_t LocalHttpServer::receive(Connection* connection, char* buffer, size_t length) {
    if (connection->tls) {
        return connection->tls->read(buffer, length);
    }
    return ::recv(connection->fd, buffer, length, 0);
}

// Both paths return false as soon as a write fails.
bool LocalHttpServer::sendAll(Connection* connection, const char* bytes, size_t length) {
    if (connection->tls) {
        return connection->tls->writeAll(bytes, length);
    }
    return sendAllPlain(connection->fd, bytes, length);
}

// Does nothing more while already listening. Port 0 lets the kernel choose, and getsockname reads
// the chosen port back into _port. _stopping is cleared under the lock, so a stopped server can
// start again.
bool LocalHttpServer::start() {
    if (_listenFd >= 0) {
        return true;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Lets the bind succeed even while sockets from earlier runs linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    _listenFd = fd;
    _port = ntohs(address.sin_port);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = false;
    }
    // If the thread cannot be made, the socket is closed and _listenFd stays -1, so a later
    // start() can try again.
    try {
        _acceptThread = std::thread(&LocalHttpServer::acceptLoop, this);
    } catch (const std::system_error&) {
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    return true;
}

// The order matters. _stopping is set first, so acceptLoop and every pause or hold see it, and
// shutdown then wakes the blocked accept. The connection list is taken only after the accept
// thread is joined, so no connection is added afterward. Each connection's shutdown wakes its
// reads, writes and drain poll. Its fd is closed only after the join, so the number cannot be
// reused while the thread still uses it. _tls is reset last, after every session on it has ended.
void LocalHttpServer::stop() {
    if (_listenFd < 0) {
        return;
    }
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    ::shutdown(_listenFd, SHUT_RDWR); // wakes accept()
    _acceptThread.join();
    ::close(_listenFd);
    _listenFd = -1;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        connections.swap(_connections);
    }
    for (std::unique_ptr<Connection>& connection : connections) {
        ::shutdown(connection->fd, SHUT_RDWR); // wakes reads and writes
        connection->thread.join();
        ::close(connection->fd);
    }
    _tls.reset();
}

// The scheme follows whether a TLS context exists, and the host is the literal address the server
// bound.
std::string LocalHttpServer::url(const std::string& path) const {
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
}

// A connection copies its route under this lock, so a change affects only requests looked up after
// it.
void LocalHttpServer::setRoute(const std::string& path, HttpRoute route) {
    std::lock_guard<std::mutex> lock(_mutex);
    _routes[path] = std::move(route);
}

// Returns a copy, so callers can inspect it while connection threads keep appending.
std::vector<RecordedRequest> LocalHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

// Compares the path without its query, so requests for /a?x=1 and /a both count toward /a.
size_t LocalHttpServer::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<size_t>(std::count_if(_requests.begin(), _requests.end(),
                                             [&path](const RecordedRequest& request) { return request.path == path; }));
}

int LocalHttpServer::activeConnections() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _active;
}

int LocalHttpServer::maxActiveConnections() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _maxActive;
}

int LocalHttpServer::heldRequests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _held;
}

// Raises a counter rather than setting a flag, so it frees only the holds waiting now. Each hold
// remembers the count it saw when it began. A hold that starts after this call sees the new count
// and waits for the next release.
void LocalHttpServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_releaseCount;
    }
    _wake.notify_all();
}

// Each accept result is checked against _stopping under the lock, so a socket accepted during stop
// is closed, not served. EINTR and ECONNABORTED are retried, and any other error ends the loop.
// Finished connections are reaped on each accept, so the list does not grow with every request.
// _active counts a connection from its acceptance, before its thread runs.
void LocalHttpServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        reapFinished();
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        ++_active;
        _maxActive = std::max(_maxActive, _active);
        try {
            connection->thread = std::thread(&LocalHttpServer::serve, this, connection.get());
        } catch (const std::system_error&) {
            --_active;
            ::close(fd);
            continue;
        }
        _connections.push_back(std::move(connection));
    }
}

// A connection with done set has already released _mutex for the last time, so joining it here
// while holding the lock cannot wait on that lock.
void LocalHttpServer::reapFinished() {
    for (auto it = _connections.begin(); it != _connections.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = _connections.erase(it);
        } else {
            ++it;
        }
    }
}

// A failed handshake is counted and skips the request entirely. The request is recorded before its
// response starts, so a request that then waits in a hold already shows in requests(). The route
// is copied under the lock, so setRoute during the response does not change it.
void LocalHttpServer::serve(Connection* connection) {
    const int fd = connection->fd;
    bool handshaken = true;
    if (_tls) {
        connection->tls = _tls->accept(fd);
        handshaken = connection->tls != nullptr;
        if (!handshaken) {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_failedHandshakes;
        }
    }
    RecordedRequest request;
    if (handshaken && readRequest(connection, &request)) {
        HttpRoute route = HttpRoute::withBody("Not Found", 404);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _requests.push_back(request);
            auto found = _routes.find(request.path);
            if (found != _routes.end()) {
                route = found->second;
            }
        }
        respond(connection, request, route);
    }
    // Calling this again changes nothing when sendLast already left the count. It covers responses
    // that ended early or were never sent.
    leaveActive(connection);
    // Ending the session first sends its close_notify ahead of the FIN.
    connection->tls.reset();
    // FIN after the response; the socket itself is closed when the thread
    // is joined, so its number cannot be reused while stop() may still
    // shut it down.
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the close: wait for its end.
    pollfd waitFor{fd, POLLIN, 0};
    char scratch[4096];
    // Reads and discards input until the client closes, errors, or stays silent for
    // kDrainTimeoutMs. Closing with unread input could make the kernel send a reset that destroys
    // response bytes the client has not read yet.
    while (::poll(&waitFor, 1, kDrainTimeoutMs) > 0 && ::recv(fd, scratch, sizeof(scratch), 0) > 0) {
    }
    // done is the thread's last action, taken under the lock that reapFinished also holds.
    std::lock_guard<std::mutex> lock(_mutex);
    connection->done = true;
}

// Reads until the blank line that ends the head, then parses the request line and the headers. It
// reads further only as far as Content-Length asks; without that header the body is whatever
// arrived with the head. A request line without two spaces is rejected. Example: "GET /f?x=1
// HTTP/1.1" gives method GET, target /f?x=1 and path /f.
bool LocalHttpServer::readRequest(Connection* connection, RecordedRequest* request) {
    std::string received;
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kMaxHeaderBytes) {
            return false;
        }
        const ssize_t count = receive(connection, buffer, sizeof(buffer));
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        received.append(buffer, static_cast<size_t>(count));
    }

    const size_t lineEnd = received.find("\r\n");
    const std::string requestLine = received.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        return false;
    }
    request->method = requestLine.substr(0, firstSpace);
    request->target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request->path = request->target.substr(0, request->target.find('?'));

    // Header lines start after the request line. Lines without a colon are skipped, and a repeated
    // name keeps its last value.
    size_t pos = lineEnd + 2;
    while (pos < headerEnd) {
        const size_t end = received.find("\r\n", pos);
        const std::string line = received.substr(pos, end - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            request->headers[lowerCase(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        }
        pos = end + 2;
    }

    // Bytes already read past the end of the head belong to the body.
    request->body = received.substr(headerEnd + 4);
    auto length = request->headers.find("content-length");
    if (length != request->headers.end()) {
        // A non-numeric length parses as 0, so no further read happens. Bytes read past the
        // declared length are cut off: with Content-Length 5 and 8 body bytes received, the body
        // becomes 5 bytes.
        const size_t wanted = static_cast<size_t>(std::strtoull(length->second.c_str(), nullptr, 10));
        while (request->body.size() < wanted) {
            const ssize_t count = receive(connection, buffer, sizeof(buffer));
            if (count <= 0) {
                if (count < 0 && errno == EINTR) {
                    continue;
                }
                return false;
            }
            request->body.append(buffer, static_cast<size_t>(count));
        }
        request->body.resize(wanted);
    }
    return true;
}

// The hold and the first delay come first, and each ends the response without a byte when the
// server stops. A range may then replace the status and body. The head carries the framing, and
// the body goes out in pieces bounded by chunkSize, closeAfterBodyBytes and holdAfterBodyBytes.
void LocalHttpServer::respond(Connection* connection, const RecordedRequest& request, const HttpRoute& route) {
    if (route.holdUntilReleased && !hold()) {
        return;
    }
    if (!pause(route.delayBeforeResponseMs)) {
        return;
    }

    int status = route.status;
    std::string body = route.body;
    std::string contentRange;
    // The range is resolved against the route's full body; declaredLength and closeAfterBodyBytes
    // then apply to the result. Example: a 10-byte body with bytes=3- gives 206, 7 bytes, and
    // Content-Range bytes 3-9/10.
    auto range = request.headers.find("range");
    if (route.honourRange && range != request.headers.end()) {
        size_t first = 0;
        size_t last = 0;
        switch (parseRange(range->second, route.body.size(), &first, &last)) {
        case RangeResult::Satisfiable:
            status = 206;
            body = route.body.substr(first, last - first + 1);
            contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                           std::to_string(route.body.size());
            break;
        case RangeResult::Unsatisfiable:
            status = 416;
            body.clear();
            contentRange = "bytes */" + std::to_string(route.body.size());
            break;
        case RangeResult::None:
            break;
        }
    }

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    if (route.chunkedEncoding) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        // Applies only without chunked encoding, and may announce more or fewer bytes than are
        // sent.
        const std::string length =
            route.declaredLength >= 0 ? std::to_string(route.declaredLength) : std::to_string(body.size());
        head += "Content-Length: " + length + "\r\n";
    }
    head += "Connection: close\r\n";
    if (!contentRange.empty()) {
        head += "Content-Range: " + contentRange + "\r\n";
    }
    for (const auto& field : route.headers) {
        head += field.first + ": " + field.second + "\r\n";
    }
    head += "\r\n";
    // HEAD gets the same head, with the length of the body it would have had, but no body bytes.
    const bool hasBody = request.method != "HEAD";
    // The default closeAfterBodyBytes is the largest size_t, so limit is then the whole body size.
    const size_t limit = hasBody ? std::min(body.size(), route.closeAfterBodyBytes) : 0;
    const bool chunked = route.chunkedEncoding && hasBody;
    // Chunked framing ends with the end mark, unless the body is cut short.
    const char* const endMark = chunked && limit == body.size() ? "0\r\n\r\n" : "";
    // With nothing to send after the head (an empty body, HEAD, or a cut at zero bytes), the head
    // itself is the last piece. A chunked empty body still gets its end mark, but a nonempty body
    // cut at zero does not.
    if (limit == 0) {
        head += endMark;
        sendLast(connection, head.data(), head.size());
        return;
    }
    if (!sendAll(connection, head.data(), head.size())) {
        return;
    }

    // chunkSize 0 sends everything at once. Example: 10 bytes with chunkSize 4 give pieces of 4, 4
    // and 2, with delayBetweenChunksMs before the second and third.
    const size_t step = route.chunkSize > 0 ? route.chunkSize : limit;
    for (size_t sent = 0; sent < limit;) {
        if (sent > 0 && !pause(route.delayBetweenChunksMs)) {
            return;
        }
        size_t length = std::min(step, limit - sent);
        // A piece never crosses holdAfterBodyBytes, so sent lands exactly on it. With a hold at 6
        // and chunkSize 4, the pieces are 4 and 2, then the hold, then the rest. A hold at or past
        // limit never happens, and a hold at 0 waits before the first body byte.
        if (sent < route.holdAfterBodyBytes) {
            length = std::min(length, route.holdAfterBodyBytes - sent);
        } else if (sent == route.holdAfterBodyBytes && !hold()) {
            return;
        }
        const bool last = sent + length == limit;
        const char* piece = body.data() + sent;
        size_t pieceLength = length;
        std::string framed;
        if (chunked) {
            // Each piece becomes its own chunk: the size in hex, CRLF, the data, CRLF, and the end
            // mark after the final piece of a complete body. Example: 26 bytes are framed as 1a,
            // CRLF, the bytes, CRLF.
            framed = hexNumber(length) + "\r\n" + body.substr(sent, length) + "\r\n" + (last ? endMark : "");
            piece = framed.data();
            pieceLength = framed.size();
        }
        if (!(last ? sendLast(connection, piece, pieceLength) : sendAll(connection, piece, pieceLength))) {
            return;
        }
        sent += length;
    }
}

// Leaves the active count before writing, so no byte of the final piece reaches the client while
// its connection is still counted.
bool LocalHttpServer::sendLast(Connection* connection, const char* bytes, size_t length) {
    leaveActive(connection);
    return sendAll(connection, bytes, length);
}

// The active flag makes the count drop once per connection, however many times serve and sendLast
// call this.
void LocalHttpServer::leaveActive(Connection* connection) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (connection->active) {
        connection->active = false;
        --_active;
    }
}

// _held stays raised for the whole wait, so a test can poll heldRequests() before it calls
// releaseHeld(). The predicate compares against the release count taken at entry, so spurious
// wakeups keep waiting.
bool LocalHttpServer::hold() {
    std::unique_lock<std::mutex> lock(_mutex);
    const uint64_t releaseCount = _releaseCount;
    ++_held;
    _wake.wait(lock, [this, releaseCount] { return _stopping || _releaseCount != releaseCount; });
    --_held;
    return !_stopping;
}

// Waits on _wake instead of sleeping, so stop()'s notify_all ends the delay at once. Zero or
// negative milliseconds skip the wait but still report a stop that has already happened.
bool LocalHttpServer::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (milliseconds > 0) {
        _wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return _stopping; });
    }
    return !_stopping;
}

} // namespace keeltest
