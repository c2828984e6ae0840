#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace keel {
namespace network {

// A header or body callback of an easy handle.
using CurlDataCallback = size_t (*)(char* bytes, size_t size, size_t count, void* job);

// Sets what every transfer's easy handle has alike: the URL, `job` as the
// private pointer and as what the header and body callbacks get, no
// signals, HTTP and HTTPS only (redirects too, at most 16, followed), the
// certificate and host name checked, the "Keel" agent, the error buffer and
// the header list when there is one. Every option is set; the first
// failure is returned.
CURLcode setCommonCurlOptions(CURL* easy, const std::string& url, void* job, CurlDataCallback onHeaderLine,
                              CurlDataCallback onBody, char* errorBuffer, curl_slist* headerList);

// Appends the lines to `list`; false when curl has no memory for one (the
// lines appended before it stay).
bool appendCurlHeaderLines(curl_slist** list, const std::vector<std::string>& lines);

// Keeps the first failure of a series of options set on one easy handle.
class CurlOptionResult {
public:
    void operator()(CURLcode code) {
        if (_result == CURLE_OK) {
            _result = code;
        }
    }
    CURLcode result() const { return _result; }

private:
    CURLcode _result = CURLE_OK;
};

} // namespace network
} // namespace keel
