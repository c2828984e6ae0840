/*
 * Copies a caller's byte range into the request body, emptying it for null or zero length.
 */
#include "network/HttpRequest.h"

namespace keel {
namespace network {

void HttpRequest::setRequestData(const char* data, size_t length) {
    if (data == nullptr || length == 0) {
        _requestData.clear();
        return;
    }
    _requestData.assign(data, data + length);
}

} // namespace network
} // namespace keel
