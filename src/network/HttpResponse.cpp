/*
 * Ties each response record to its request through a retain held until the record is destroyed,
 * and grows the body and header buffers by appending copied byte ranges.
 */
#include "network/HttpResponse.h"

#include "network/HttpRequest.h"

namespace keel {
namespace network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    if (_request != nullptr) {
        _request->retain();
    }
}

HttpResponse::~HttpResponse() {
    if (_request != nullptr) {
        _request->release();
    }
}

void HttpResponse::appendResponseData(const char* data, size_t length) {
    // Null or empty ranges append nothing.
    if (data != nullptr && length > 0) {
        _responseData.insert(_responseData.end(), data, data + length);
    }
}

void HttpResponse::appendResponseHeader(const char* data, size_t length) {
    if (data != nullptr && length > 0) {
        _responseHeader.insert(_responseHeader.end(), data, data + length);
    }
}

} // namespace network
} // namespace keel
