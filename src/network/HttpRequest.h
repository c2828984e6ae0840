#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace keel {
namespace network {

class HttpClient;
class HttpResponse;

// What one HTTP exchange sends, and whom the client tells when it ended.
// Main thread only: the client copies what it sends when the transfer
// starts, so a record may change while its transfer runs.
class HttpRequest : public Ref {
public:
    enum class Type { GET = 0, POST = 1, PUT = 2, HEAD = 3, DELETE = 4, UNKNOWN = 5 };
    using ResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

    HttpRequest() = default;

    Type getRequestType() const { return _requestType; }
    void setRequestType(Type type) { _requestType = type; }

    const std::string& getUrl() const { return _url; }
    void setUrl(const std::string& url) { _url = url; }

    const std::vector<char>& getRequestData() const { return _requestData; }
    // A copy of exactly these bytes replaces the body.
    void setRequestData(const char* data, size_t length);

    // Called on the main thread when the transfer has ended; an empty
    // callback means nobody is told.
    const ResponseCallback& getResponseCallback() const { return _responseCallback; }
    void setResponseCallback(const ResponseCallback& callback) { _responseCallback = callback; }

    // Header lines, each "Name: value".
    const std::vector<std::string>& getHeaders() const { return _headers; }
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }

    // Seconds the transfer may stall before it fails; 0 for no limit.
    float getTimeout() const { return _timeout; }
    void setTimeout(float seconds) { _timeout = seconds; }

private:
    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    ResponseCallback _responseCallback;
    std::vector<std::string> _headers;
    float _timeout = 10.0f;
};

} // namespace network
} // namespace keel
