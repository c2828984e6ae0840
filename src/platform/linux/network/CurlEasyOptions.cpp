/*
 * Sets up an easy handle for one exchange with `job`: the URL, http and https only (redirects
 * included), at most 16 redirects followed, certificate and host-name checks, and `job` as the
 * handle's private pointer and as the header and body callbacks' data. Each setopt's code passes
 * through one CurlOptionResult, whose result() the function returns. appendCurlHeaderLines builds
 * the header list handed in as `headerList`.
 */
#include "platform/linux/network/CurlEasyOptions.h"

#include "platform/linux/network/CurlLibrary.h"

namespace keel {
namespace network {

namespace {

// The limit given to CURLOPT_MAXREDIRS for redirects that CURLOPT_FOLLOWLOCATION follows.
constexpr long kMaxRedirects = 16;

} // namespace

CURLcode setCommonCurlOptions(CURL* easy, const std::string& url, void* job, CurlDataCallback onHeaderLine,
                              CurlDataCallback onBody, char* errorBuffer, curl_slist* headerList) {
    CurlOptionResult set;
    set(curl::easySetopt(easy, CURLOPT_URL, url.c_str()));
    set(curl::easySetopt(easy, CURLOPT_PRIVATE, job));
    set(curl::easySetopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl::easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl::easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl::easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl::easySetopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects));
    // Certificates and host names are always checked: a server that cannot
    // prove who it is fails the exchange.
    set(curl::easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl::easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl::easySetopt(easy, CURLOPT_USERAGENT, "Keel"));
    set(curl::easySetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl::easySetopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine));
    set(curl::easySetopt(easy, CURLOPT_HEADERDATA, job));
    set(curl::easySetopt(easy, CURLOPT_WRITEFUNCTION, onBody));
    set(curl::easySetopt(easy, CURLOPT_WRITEDATA, job));
    // A null list leaves CURLOPT_HTTPHEADER unset, so the handle sends its default headers.
    if (headerList != nullptr) {
        set(curl::easySetopt(easy, CURLOPT_HTTPHEADER, headerList));
    }
    return set.result();
}

bool appendCurlHeaderLines(curl_slist** list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        curl_slist* appended = curl::slistAppend(*list, line.c_str());
        // On a null result `*list` is not overwritten, so it still holds the lines appended before
        // this one; the rest of `lines` are not tried.
        if (appended == nullptr) {
            return false;
        }
        *list = appended;
    }
    // An empty `lines` leaves `*list` as it was and still succeeds.
    return true;
}

} // namespace network
} // namespace keel
