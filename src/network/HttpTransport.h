#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keel {
namespace network {

// One HTTP exchange as the transport carries it out: a copy of the request
// record's fields, taken on the main thread when the transfer starts.
struct HttpTransferSpec {
    uint64_t id = 0;
    std::string method; // "GET", "POST", "PUT", "HEAD", "DELETE"; empty: the transport's default (GET)
    std::string url;
    std::vector<std::string> headers; // "Name: value" lines, checked already
    bool sendsBody = false;           // POST and PUT, even with an empty body
    std::vector<char> body;
    double timeoutSeconds = 0;  // how long it may stall; 0 for no limit
    uint64_t maxResponseBytes = 0; // a longer body fails the exchange; 0 for no limit
};

// How it went.
struct HttpTransferResult {
    bool succeed = false;
    int64_t responseCode = -1; // -1 when it failed
    // "HTTP/1.1 <code> <text>" and one "Name: value" line per field, joined
    // by line breaks; the final response's only, after redirects.
    std::string headerText;
    std::vector<char> body;
    std::string errorText;
};

// The platform's HTTP transport: it runs exchanges off the main thread,
// never one thread per exchange.
class HttpTransport {
public:
    // Called once per started exchange, on any thread, unless the exchange
    // was cancelled or the transport destroyed first.
    using Completion = std::function<void(uint64_t id, HttpTransferResult&& result)>;

    virtual ~HttpTransport() = default;

    virtual void start(HttpTransferSpec spec) = 0;
    // The exchange stops; its completion does not come.
    virtual void cancel(uint64_t id) = 0;
};

// The transport of this platform; `done` receives every completion. Its
// destructor stops every exchange and returns once none can report.
std::unique_ptr<HttpTransport> createPlatformHttpTransport(HttpTransport::Completion done);
// Ids for exchanges, unique in the process.
uint64_t newHttpTransferId();

} // namespace network
} // namespace keel
