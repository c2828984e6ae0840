#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Ref.h"

namespace keel {
namespace network {

class HttpRequest;

// How one HTTP exchange ended. Made by the client for one transfer and
// handed to the request's callback; main thread only.
class HttpResponse : public Ref {
public:
    // Retains the request (a null request is kept as null).
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    HttpRequest* getHttpRequest() const { return _request; }

    // True when the exchange completed, whatever its HTTP status; false
    // when it failed (no connection, a bad certificate, a time-out, ...).
    bool isSucceed() const { return _succeed; }
    void setSucceed(bool succeed) { _succeed = succeed; }

    const std::vector<char>& getResponseData() const { return _responseData; }
    void appendResponseData(const char* data, size_t length);
    // The body handed over whole, without a copy.
    void setResponseData(std::vector<char>&& data) { _responseData = std::move(data); }
    // The body moved out to its one holder; the record keeps none.
    std::vector<char> takeResponseData() { return std::exchange(_responseData, std::vector<char>()); }

    // The status line and the header lines, one a line, without a final
    // line break.
    const std::vector<char>& getResponseHeader() const { return _responseHeader; }
    void appendResponseHeader(const char* data, size_t length);

    // The HTTP status of a completed exchange, -1 for a failed one.
    int64_t getResponseCode() const { return _responseCode; }
    void setResponseCode(int64_t code) { _responseCode = code; }

    // Why a failed exchange failed.
    const std::string& getErrorBuffer() const { return _errorBuffer; }
    void setErrorBuffer(const std::string& text) { _errorBuffer = text; }

private:
    HttpRequest* _request = nullptr;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode = -1;
    std::string _errorBuffer;
};

} // namespace network
} // namespace keel
