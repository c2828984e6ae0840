#include "network/HttpClient.h"

#include <string>
#include <utility>
#include <vector>

#include "base/Scheduler.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

namespace keel {
namespace network {

namespace {

// What the platform keeps of a failure's description.
constexpr size_t kMaxErrorTextBytes = 255;

const char* methodOf(HttpRequest::Type type) {
    switch (type) {
    case HttpRequest::Type::GET: return "GET";
    case HttpRequest::Type::POST: return "POST";
    case HttpRequest::Type::PUT: return "PUT";
    case HttpRequest::Type::HEAD: return "HEAD";
    case HttpRequest::Type::DELETE: return "DELETE";
    case HttpRequest::Type::UNKNOWN: break;
    }
    return ""; // the transport's default
}

bool isTokenCharacter(unsigned char c) {
    static const std::string kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return c > 32 && c < 127 && kSeparators.find(static_cast<char>(c)) == std::string::npos;
}

bool isToken(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isTokenCharacter(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A record's header line as the transport sends it; false for a line that
// would break the request's framing (a line break inside it, a name that is
// no token). The name is the text before the first colon, the value all
// after it; a line without a colon is its own name and value.
bool toHeaderLine(const std::string& line, std::string* sendable) {
    if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) {
        return false;
    }
    const size_t colon = line.find(':');
    const std::string name = colon == std::string::npos ? line : line.substr(0, colon);
    const std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
    if (!isToken(name)) {
        return false;
    }
    // "Name;" is how the transport sends a field with an empty value;
    // "Name:" alone would drop the field.
    *sendable = value.find_first_not_of(" \t") == std::string::npos ? name + ";" : name + ":" + value;
    return true;
}

void postToMainThread(std::function<void()> function) {
    if (std::shared_ptr<Scheduler> scheduler = Scheduler::getShared()) {
        scheduler->performFunctionInKeelThread(std::move(function));
    }
}

} // namespace

HttpClient* HttpClient::getInstance() {
    // Lives as long as the process, like the exchanges it may still run.
    static auto* instance = new HttpClient();
    return instance;
}

HttpClient::HttpClient() : _receiver(std::make_shared<Receiver>(Receiver{this})) {
    // Called off the main thread: the result crosses to the main thread
    // and only there looks at this client, if it still exists.
    const std::weak_ptr<Receiver> receiver = _receiver;
    _transport = createPlatformHttpTransport([receiver](uint64_t id, HttpTransferResult&& result) {
        auto shared = std::make_shared<HttpTransferResult>(std::move(result));
        postToMainThread([receiver, id, shared] {
            if (std::shared_ptr<Receiver> alive = receiver.lock()) {
                alive->owner->finish(id, *shared);
            }
        });
    });
}

HttpClient::~HttpClient() {
    _receiver.reset();  // completions on their way are dropped
    _transport.reset(); // no exchange reports from here on
    for (const auto& entry : _transfers) {
        releaseRecords(entry.second);
    }
}

void HttpClient::send(HttpRequest* request) {
    if (request == nullptr) {
        return;
    }
    request->retain();
    auto* response = new HttpResponse(request);

    HttpTransferSpec spec;
    spec.id = newHttpTransferId();
    spec.method = methodOf(request->getRequestType());
    spec.url = request->getUrl();
    for (const std::string& line : request->getHeaders()) {
        std::string sendable;
        if (toHeaderLine(line, &sendable)) {
            spec.headers.push_back(std::move(sendable));
        }
    }
    // Only POST and PUT carry a body; GET, HEAD and DELETE never do.
    spec.sendsBody = spec.method == "POST" || spec.method == "PUT";
    if (spec.sendsBody) {
        spec.body = request->getRequestData();
    }
    spec.timeoutSeconds = request->getTimeout();
    spec.maxResponseBytes = _maxResponseBytes;

    const uint64_t id = spec.id;
    _transfers.emplace(id, Transfer{request, response});
    _transport->start(std::move(spec));
}

void HttpClient::cancel(HttpRequest* request) {
    std::vector<uint64_t> cancelled;
    for (const auto& entry : _transfers) {
        if (entry.second.request == request) {
            cancelled.push_back(entry.first);
        }
    }
    for (uint64_t id : cancelled) {
        auto found = _transfers.find(id);
        const Transfer transfer = found->second;
        _transfers.erase(found);
        _transport->cancel(id);
        releaseRecords(transfer);
    }
}

void HttpClient::finish(uint64_t id, HttpTransferResult& result) {
    auto found = _transfers.find(id);
    if (found == _transfers.end()) {
        return; // cancelled meanwhile
    }
    const Transfer transfer = found->second;
    _transfers.erase(found);

    HttpResponse* response = transfer.response;
    response->setSucceed(result.succeed);
    response->setResponseCode(result.succeed ? result.responseCode : -1);
    if (result.succeed) {
        response->appendResponseHeader(result.headerText.data(), result.headerText.size());
        response->setResponseData(std::move(result.body));
    } else {
        response->setErrorBuffer(result.errorText.substr(0, kMaxErrorTextBytes));
    }
    // A copy: the callback may replace it, or drop the last other hold on
    // the record.
    const HttpRequest::ResponseCallback callback = transfer.request->getResponseCallback();
    if (callback) {
        callback(this, response);
    }
    releaseRecords(transfer);
}

void HttpClient::releaseRecords(const Transfer& transfer) {
    transfer.response->release();
    transfer.request->release();
}

} // namespace network
} // namespace keel
