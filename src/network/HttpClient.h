#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "network/HttpTransport.h"

namespace keel {
namespace network {

class HttpRequest;
class HttpResponse;

// Runs HTTP exchanges for request records on the platform's transport (no
// thread per exchange) and tells each record's callback on the main thread,
// through the shared scheduler (keel::Scheduler::getShared()), when its
// exchange has ended. Without a shared scheduler nobody is told.
//
// Main thread only.
class HttpClient {
public:
    // Largest response body by default; a longer one fails its exchange.
    static constexpr uint64_t kDefaultMaxResponseBytes = 256ull * 1024 * 1024;

    // The process's client, made at the first call.
    static HttpClient* getInstance();

    HttpClient();
    // Stops every exchange; no callback is called afterwards.
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts an exchange of what the record holds now; a null record is
    // ignored. The record and a response record for it are held until the
    // callback has run.
    void send(HttpRequest* request);
    // Stops the record's exchanges: their callbacks are not called, and
    // both records are given back now.
    void cancel(HttpRequest* request);

    void setMaxResponseBytes(uint64_t bytes) { _maxResponseBytes = bytes; }
    size_t getTransferCount() const { return _transfers.size(); }

private:
    struct Transfer {
        HttpRequest* request = nullptr;
        HttpResponse* response = nullptr;
    };
    // What completions in flight hold: they are dropped once this is gone.
    struct Receiver {
        HttpClient* owner;
    };

    void finish(uint64_t id, HttpTransferResult& result);
    static void releaseRecords(const Transfer& transfer);

    std::unordered_map<uint64_t, Transfer> _transfers;
    std::shared_ptr<Receiver> _receiver;
    std::unique_ptr<HttpTransport> _transport;
    uint64_t _maxResponseBytes = kDefaultMaxResponseBytes;
};

} // namespace network
} // namespace keel
