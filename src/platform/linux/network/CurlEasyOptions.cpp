#include "platform/linux/network/CurlEasyOptions.h"

namespace keel {
namespace network {

namespace {

constexpr long kMaxRedirects = 16;

} // namespace

CURLcode setCommonCurlOptions(CURL* easy, const std::string& url, void* job, CurlDataCallback onHeaderLine,
                              CurlDataCallback onBody, char* errorBuffer, curl_slist* headerList) {
    CurlOptionResult set;
    set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, job));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects));
    // Certificates and host names are always checked: a server that cannot
    // prove who it is fails the exchange.
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, "Keel"));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, job));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, job));
    if (headerList != nullptr) {
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList));
    }
    return set.result();
}

bool appendCurlHeaderLines(curl_slist** list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        curl_slist* appended = curl_slist_append(*list, line.c_str());
        if (appended == nullptr) {
            return false;
        }
        *list = appended;
    }
    return true;
}

} // namespace network
} // namespace keel
