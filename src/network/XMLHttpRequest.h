#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Data.h"
#include "base/Ref.h"
#include "network/HttpRequest.h"

namespace keel {
class Scheduler;
namespace network {
class HttpClient;
class HttpResponse;
} // namespace network
} // namespace keel

// The native side of the scripts' XMLHttpRequest: one object serves one
// script object for any number of transfers. It keeps the method, URL,
// request headers and body, the time-out and the response type, runs each
// transfer through the HTTP client with a request record of its own, turns
// the response into status, status text, response headers and body, and
// reports progress through seven event hooks.
//
// Main thread only. The time-out is a timer of the shared scheduler
// (keel::Scheduler::getShared()), key "XMLHttpRequest".
class XMLHttpRequest : public keel::Ref {
public:
    enum class ResponseType : uint8_t { STRING = 0, ARRAY_BUFFER = 1, BLOB = 2, DOCUMENT = 3, JSON = 4 };
    // Only 0, 1 and 4 are ever entered.
    enum class ReadyState : uint8_t { UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4 };

    // The transport's stall limit while no time-out was set, which is also
    // what the time-out reads then.
    static constexpr uint64_t kDefaultTimeoutMs = 10000;

    // Events, empty until set; an empty hook is skipped. Each end of a
    // transfer fires, in order:
    //   completed (any HTTP status): onreadystatechange (4), onload, onloadend
    //            (these two only while the ready state is still 4, not
    //            after an onreadystatechange that aborted or reopened)
    //   failed: onreadystatechange (4), onerror, onloadend (status 0)
    //   timed out: ontimeout, onloadend (ready state 0)
    //   aborted in flight: onreadystatechange (4), onabort, onloadend
    //            (ready state 0 afterwards)
    std::function<void()> onloadstart;
    std::function<void()> onload;
    std::function<void()> onloadend;
    std::function<void()> onreadystatechange;
    std::function<void()> onabort;
    std::function<void()> onerror;
    std::function<void()> ontimeout;
    // Not an event: called once whenever a started transfer stops, however
    // it stops (also silently, by a new open), after the events of its end.
    std::function<void()> onTransferEnded;

    XMLHttpRequest();
    // Stops the timer and the transfer; no hook is called.
    ~XMLHttpRequest() override;
    XMLHttpRequest(const XMLHttpRequest&) = delete;
    XMLHttpRequest& operator=(const XMLHttpRequest&) = delete;

    // Accepted in any state. A transfer in flight is dropped without events;
    // the request body and headers and everything of the previous response
    // are cleared. Methods other than the all-lower-case and all-upper-case
    // GET, POST, PUT, HEAD and DELETE are sent as GET.
    bool open(const std::string& method, const std::string& url);
    // Starts a transfer of what was opened; ignored while one is in flight.
    void sendRequest();
    // Keeps the bytes as the body of the next transfer, for POST and PUT
    // only.
    void setRequestBody(const char* data, size_t length);
    void sendData(const keel::Data& data);
    // Stops the transfer in flight with its timer and fires the abort
    // events; the ready state is then 0. Without one in flight it fires
    // nothing: a done request becomes unsent, any other stays as it is.
    void abort();

    // False, and nothing kept, for a name that is no token, a line break in
    // the name or value, or a field that frames the body (Content-Length,
    // Transfer-Encoding, Connection, ...). The same name again adds ",value".
    bool setRequestHeader(const std::string& name, const std::string& value);
    // "name: value\n" per response field, names in lower case, in the order
    // they came.
    std::string getAllResponseHeaders() const;
    // By any letter case; empty when absent.
    std::string getResponseHeader(const std::string& name) const;
    // The overridden type, else the response's Content-Type, else "text".
    std::string getMimeType() const;

    // Milliseconds; 0 means no limit at all. Reads back what was set.
    void setTimeout(uint64_t milliseconds);
    uint64_t getTimeout() const;

    ReadyState getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    // The body of the last response, all of its bytes, for the text and json
    // types; empty for the others.
    std::string_view getResponseText() const { return _responseIsText ? bodyView() : std::string_view(); }
    // The body of the last response for the other types; empty for text.
    std::string_view getResponseBytes() const { return _responseIsText ? std::string_view() : bodyView(); }
    // True when the text is ASCII only, so its bytes are its characters.
    bool isResponseTextAscii() const { return _responseIsText && _responseIsAscii; }
    // The one buffer that holds the body (null before any), for script
    // values that share it rather than copy it. A text body is never
    // changed; a byte body may be, through those values.
    const std::shared_ptr<std::vector<char>>& getResponseBody() const { return _responseBody; }
    ResponseType getResponseType() const { return _responseType; }
    void setResponseType(ResponseType type) { _responseType = type; }
    void setOverrideMimeType(const std::string& mimeType) { _overriddenMimeType = mimeType; }

    // The client's completion of the current transfer.
    void onResponse(keel::network::HttpClient* client, keel::network::HttpResponse* response);
    // Stores a different state and fires onreadystatechange.
    void setReadyState(ReadyState state);

    bool isSending() const { return _sending; }
    // The record of the current (or last) transfer.
    keel::network::HttpRequest* getHttpRequest() const { return _httpRequest; }

private:
    void onTimeout();
    // Stops the timer and the transfer in flight: the record's callback is
    // removed, so nothing of that transfer comes back.
    void stopTransfer();
    void cancelTimer();
    void clearResponse();
    void parseHeaderLine(const std::string& line);
    static void fire(const std::function<void()>& hook);
    std::string_view bodyView() const {
        return _responseBody ? std::string_view(_responseBody->data(), _responseBody->size()) : std::string_view();
    }

    std::vector<std::pair<std::string, std::string>> _responseHeaders; // lower-case names
    std::vector<std::pair<std::string, std::string>> _requestHeaders;  // names as given
    std::string _url;
    std::string _method;
    std::string _statusText;
    std::string _overriddenMimeType;
    // The body of the last response, taken over from the client's record:
    // held once here, whatever the response type.
    std::shared_ptr<std::vector<char>> _responseBody;
    bool _responseIsText = false; // kept for the text or json type
    bool _responseIsAscii = false;
    std::vector<char> _requestBody;
    keel::network::HttpRequest* _httpRequest = nullptr;
    keel::network::HttpRequest::Type _requestType = keel::network::HttpRequest::Type::UNKNOWN;
    keel::network::HttpClient* _client = nullptr;   // of the transfer in flight
    std::weak_ptr<keel::Scheduler> _timerScheduler; // where the time-out timer runs
    uint64_t _timeoutMs = 0;
    bool _timeoutSet = false;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::STRING;
    ReadyState _readyState = ReadyState::UNSENT;
    bool _aborted = false;
    bool _timedOut = false;
    bool _sending = false;
};
