/*
 * Drives one script-facing request object through repeated HTTP transfers on the shared client and
 * turns each client completion into status, headers, body and hook calls. open resets the object,
 * sendRequest builds a fresh request record from the kept method, URL, headers, body and time-out
 * and hands it to the client, and onResponse, abort or onTimeout end that transfer. Every end path
 * goes through stopTransfer or clears _sending itself, so at most one transfer is ever in flight
 * and a stale completion is recognised by its record. Hooks are called through fire, and the
 * public entry points hold a retain while hooks run.
 */
#include "network/XMLHttpRequest.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"

using keel::network::HttpClient;
using keel::network::HttpRequest;
using keel::network::HttpResponse;

namespace {

// Together with the object pointer, identifies the time-out timer, so cancelTimer removes only
// this object's timer.
const char* const kTimerKey = "XMLHttpRequest";

// Texts for status lines that carry none.
const std::unordered_map<int, std::string>& httpStatusTexts() {
    // Consulted by parseHeaderLine, by status code, when the status line carries no reason text.
    static const std::unordered_map<int, std::string> texts = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
        {202, "Accepted"}, {203, "Non-authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "Request-URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
        {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
        {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
        {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {444, "Connection Closed Without Response"}, {451, "Unavailable For Legal Reasons"},
        {499, "Client Closed Request"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
        {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
        {599, "Network Connect Timeout Error"}};
    return texts;
}

std::string lowerCase(std::string text) {
    // The unsigned char cast keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only the all-lower-case and the all-upper-case spelling of a method count.
HttpRequest::Type requestTypeOf(const std::string& method) {
    struct Method {
        const char* lower;
        const char* upper;
        HttpRequest::Type type;
    };
    static const Method kMethods[] = {{"get", "GET", HttpRequest::Type::GET},
                                      {"post", "POST", HttpRequest::Type::POST},
                                      {"put", "PUT", HttpRequest::Type::PUT},
                                      {"head", "HEAD", HttpRequest::Type::HEAD},
                                      {"delete", "DELETE", HttpRequest::Type::DELETE}};
    // Exact comparison: "Get" matches neither spelling and yields UNKNOWN, which the record sends
    // as the transport's default method.
    for (const Method& entry : kMethods) {
        if (method == entry.lower || method == entry.upper) {
            return entry.type;
        }
    }
    return HttpRequest::Type::UNKNOWN;
}

bool isToken(const std::string& text) {
    static const std::string kSeparators = "()<>@,;:\\\"/[]?={} \t";
    // A token is non-empty and made only of visible ASCII bytes (33 to 126) outside the separator
    // set, so "X-Id" passes and "X Id" or "" fails.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 127 && kSeparators.find(c) == std::string::npos;
    });
}

// Fields the transport writes itself: a script's value would change how
// the body is framed or the connection is used.
bool isFramingField(const std::string& name) {
    static const char* const kFields[] = {"content-length", "transfer-encoding", "connection", "expect",
                                          "keep-alive",     "te",                "trailer",    "upgrade"};
    // Compared in lower case, so "Content-Length" and "CONTENT-LENGTH" are both refused.
    const std::string lower = lowerCase(name);
    return std::any_of(std::begin(kFields), std::end(kFields), [&lower](const char* field) { return lower == field; });
}

} // namespace

XMLHttpRequest::XMLHttpRequest() : _httpRequest(new HttpRequest()) {}

XMLHttpRequest::~XMLHttpRequest() {
    cancelTimer();
    // Cleared before the cancel so that nothing the client still holds can call back into this
    // object while it is being destroyed.
    _httpRequest->setResponseCallback(nullptr);
    if (_sending && _client != nullptr) {
        _client->cancel(_httpRequest);
    }
    _httpRequest->release();
}

bool XMLHttpRequest::open(const std::string& method, const std::string& url) {
    // Hooks fired below may drop the last outside reference; the retain keeps the object alive
    // until the method returns.
    keel::ScopedRetain keepAlive(this);
    // Read before stopTransfer, which resets _sending, so the silent drop of a running transfer
    // can still be reported through onTransferEnded.
    const bool wasSending = _sending;
    stopTransfer();
    _method = method;
    _url = url;
    _requestType = requestTypeOf(method);
    // Nothing of an earlier request reaches this one, or another host.
    _requestHeaders.clear();
    _requestBody.clear();
    clearResponse();
    _aborted = false;
    _timedOut = false;
    setReadyState(ReadyState::OPENED);
    if (wasSending) {
        // Fired after the OPENED readystatechange, and with no abort or loadend events for the
        // dropped transfer.
        fire(onTransferEnded);
    }
    return true;
}

void XMLHttpRequest::sendRequest() {
    if (_sending) {
        return;
    }
    keel::ScopedRetain keepAlive(this);
    clearResponse();
    _timedOut = false;
    _aborted = false;
    _sending = true;

    // A record of its own for each transfer: what an earlier transfer
    // still holds can never call into this one.
    _httpRequest->setResponseCallback(nullptr);
    // The client holds the old record until its callback would have run, so that callback is
    // emptied first; releasing then only drops this object's share.
    _httpRequest->release();
    _httpRequest = new HttpRequest();
    _httpRequest->setRequestType(_requestType);
    _httpRequest->setUrl(_url);
    std::vector<std::string> lines;
    lines.reserve(_requestHeaders.size());
    for (const auto& header : _requestHeaders) {
        // Each kept pair becomes one "Name: value" line, in the order first set.
        lines.push_back(header.first + ": " + header.second);
    }
    _httpRequest->setHeaders(lines);
    _httpRequest->setRequestData(_requestBody.data(), _requestBody.size());
    // The transport gives up two seconds after the timer would have.
    if (_timeoutSet) {
        // Example: 5000 ms gives a 7.0 s stall limit, 0 gives no limit; without setTimeout the
        // record keeps its own 10 s default.
        _httpRequest->setTimeout(_timeoutMs == 0 ? 0.0f : static_cast<float>(_timeoutMs) / 1000.0f + 2.0f);
    }
    // Captures the raw object pointer; stopTransfer and the destructor empty this callback before
    // the object lets the record go.
    _httpRequest->setResponseCallback(
        [this](HttpClient* client, HttpResponse* response) { onResponse(client, response); });

    // The timer is armed only for a positive time-out and only when a shared scheduler exists; its
    // weak pointer is kept so cancelTimer reaches the same scheduler.
    if (_timeoutMs > 0) {
        if (std::shared_ptr<keel::Scheduler> scheduler = keel::Scheduler::getShared()) {
            _timerScheduler = scheduler;
            scheduler->schedule([this](float) { onTimeout(); }, this, static_cast<float>(_timeoutMs) / 1000.0f, 0,
                                0.0f, false, kTimerKey);
        }
    }
    _client = HttpClient::getInstance();
    _client->send(_httpRequest);
    fire(onloadstart);
}

void XMLHttpRequest::setRequestBody(const char* data, size_t length) {
    if (length > 0 && data != nullptr &&
        (_method == "post" || _method == "POST" || _method == "put" || _method == "PUT")) {
        _requestBody.assign(data, data + length);
    }
}

void XMLHttpRequest::sendData(const keel::Data& data) {
    setRequestBody(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
    sendRequest();
}

void XMLHttpRequest::abort() {
    if (!_sending) {
        // Nothing in flight: a request that has ended was told so once,
        // and is only made unsent again; one never sent is left as it is.
        if (_readyState == ReadyState::DONE) {
            // Set directly, so no readystatechange fires here.
            _readyState = ReadyState::UNSENT;
        }
        return;
    }
    keel::ScopedRetain keepAlive(this);
    stopTransfer();
    _aborted = true;
    setReadyState(ReadyState::DONE);
    // The ready state is DONE while onabort and onloadend run.
    fire(onabort);
    fire(onloadend);
    // Unless a hook opened it again meanwhile.
    if (_readyState == ReadyState::DONE) {
        _readyState = ReadyState::UNSENT;
    }
    fire(onTransferEnded);
}

void XMLHttpRequest::onTimeout() {
    if (!_sending) {
        return;
    }
    keel::ScopedRetain keepAlive(this);
    // Cancels the client transfer and clears its callback, so no response of it arrives after the
    // time-out events.
    stopTransfer(); // the transfer ends here, so a later send can start one
    _timedOut = true;
    // Set directly, without a readystatechange, before ontimeout runs.
    _readyState = ReadyState::UNSENT;
    fire(ontimeout);
    fire(onloadend);
    fire(onTransferEnded);
}

void XMLHttpRequest::onResponse(HttpClient*, HttpResponse* response) {
    // A completion whose record is not the current one belongs to a transfer this object has
    // already let go, and is ignored.
    if (!_sending || response == nullptr || response->getHttpRequest() != _httpRequest) {
        return; // not the transfer in flight
    }
    keel::ScopedRetain keepAlive(this);
    cancelTimer();
    _sending = false;
    clearResponse();

    const int64_t code = response->getResponseCode();
    if (!response->isSucceed()) {
        printf("Response failed, error buffer: %s\n", response->getErrorBuffer().c_str());
        fflush(stdout);
        // Only a failure without a real HTTP code (0 or -1) takes the error path; a failed
        // exchange that still carries a code is handled like a completed one below.
        if (code == 0 || code == -1) {
            _status = 0;
            _statusText.clear();
            setReadyState(ReadyState::DONE);
            fire(onerror);
            fire(onloadend);
            fire(onTransferEnded);
            return;
        }
    }

    const std::vector<char>& header = response->getResponseHeader();
    size_t lineStart = 0;
    // Splits on '\n' and runs one step past the end so that a last line without a break is parsed
    // too; empty lines are skipped. Example: "HTTP/1.1 200 OK\nContent-Type: text/plain" yields
    // two lines.
    for (size_t i = 0; i <= header.size(); ++i) {
        if (i == header.size() || header[i] == '\n') {
            if (i > lineStart) {
                parseHeaderLine(std::string(header.data() + lineStart, i - lineStart));
            }
            lineStart = i + 1;
        }
    }

    // Taken over, not copied: a body may be hundreds of megabytes.
    _responseBody = std::make_shared<std::vector<char>>(response->takeResponseData());
    _responseIsText = _responseType == ResponseType::STRING || _responseType == ResponseType::JSON;
    // Any byte of 0x80 or above marks the text as not ASCII; for byte types the flag stays false.
    _responseIsAscii = _responseIsText && std::none_of(_responseBody->begin(), _responseBody->end(),
                                                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    _status = static_cast<uint16_t>(code);
    // Fires onreadystatechange, which may call abort or open and so change the state before the
    // check below.
    setReadyState(ReadyState::DONE);
    // A readystatechange handler that aborted or reopened the object has let
    // this transfer go: its load and loadend would reach the next request.
    if (_readyState == ReadyState::DONE) {
        fire(onload);
        fire(onloadend);
    }
    fire(onTransferEnded);
}

void XMLHttpRequest::parseHeaderLine(const std::string& line) {
    // A line with a colon is a header field; one without, starting with "HTTP", is the status
    // line.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        if (!value.empty() && value.front() == ' ') {
            // Only one leading space is removed: "Name:  v" keeps " v".
            value.erase(0, 1);
        }
        const std::string name = lowerCase(line.substr(0, colon));
        // A repeated field name replaces the earlier value in its original position, so the last
        // value wins.
        for (auto& field : _responseHeaders) {
            if (field.first == name) {
                field.second = value;
                return;
            }
        }
        _responseHeaders.emplace_back(name, value);
        return;
    }
    if (line.compare(0, 4, "HTTP") == 0) {
        int major = 0;
        int minor = 0;
        int code = 0;
        char text[64] = {};
        // Reads the reason text, up to 63 characters, after the code; "HTTP/1.1 404" leaves it
        // empty, and the table then gives "Not Found".
        sscanf(line.c_str(), "HTTP/%d.%d %d %63[^\n]", &major, &minor, &code, text);
        _statusText = text;
        if (_statusText.empty()) {
            const auto& texts = httpStatusTexts();
            auto found = texts.find(code);
            if (found != texts.end()) {
                _statusText = found->second;
            }
        }
    }
}

bool XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
    // A CR, LF or NUL anywhere in the value is refused, so a value cannot start a header line of
    // its own.
    if (!isToken(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
        isFramingField(name)) {
        return false;
    }
    // Names are compared exactly: "Accept" set twice with "a" then "b" becomes "a,b", while
    // "accept" would be a separate entry.
    for (auto& header : _requestHeaders) {
        if (header.first == name) {
            header.second += "," + value;
            return true;
        }
    }
    _requestHeaders.emplace_back(name, value);
    return true;
}

std::string XMLHttpRequest::getAllResponseHeaders() const {
    std::string text;
    for (const auto& field : _responseHeaders) {
        text += field.first + ": " + field.second + "\n";
    }
    return text;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& name) const {
    const std::string wanted = lowerCase(name);
    for (const auto& field : _responseHeaders) {
        if (field.first == wanted) {
            return field.second;
        }
    }
    return {};
}

std::string XMLHttpRequest::getMimeType() const {
    if (!_overriddenMimeType.empty()) {
        return _overriddenMimeType;
    }
    std::string contentType = getResponseHeader("Content-Type");
    // The header lookup is case-insensitive, so any spelling of the field is found.
    return contentType.empty() ? "text" : contentType;
}

void XMLHttpRequest::setTimeout(uint64_t milliseconds) {
    _timeoutMs = milliseconds;
    _timeoutSet = true;
}

uint64_t XMLHttpRequest::getTimeout() const {
    // Unset reads the default; an explicit 0 reads 0 and means no limit.
    return _timeoutSet ? _timeoutMs : kDefaultTimeoutMs;
}

void XMLHttpRequest::setReadyState(ReadyState state) {
    // Setting the same state again fires nothing.
    if (_readyState != state) {
        _readyState = state;
        fire(onreadystatechange);
    }
}

void XMLHttpRequest::stopTransfer() {
    cancelTimer();
    if (_sending) {
        // The callback is cleared before the cancel, so even a completion already queued finds an
        // empty callback.
        _httpRequest->setResponseCallback(nullptr);
        if (_client != nullptr) {
            _client->cancel(_httpRequest);
        }
    }
    // Cleared even when nothing was in flight, so callers can use this as a plain reset.
    _sending = false;
}

void XMLHttpRequest::cancelTimer() {
    // If the scheduler is already gone, its timers are gone too and nothing needs unscheduling.
    if (std::shared_ptr<keel::Scheduler> scheduler = _timerScheduler.lock()) {
        scheduler->unschedule(kTimerKey, this);
    }
    _timerScheduler.reset();
}

void XMLHttpRequest::clearResponse() {
    _responseHeaders.clear();
    _responseBody.reset();
    _responseIsText = false;
    _responseIsAscii = false;
    _statusText.clear();
    // Status 0 with empty text is also what a failed transfer reports.
    _status = 0;
}

void XMLHttpRequest::fire(const std::function<void()>& hook) {
    // A copy: the hook may be replaced while it runs.
    if (std::function<void()> call = hook) {
        call();
    }
}
