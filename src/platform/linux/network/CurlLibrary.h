#pragma once

// libcurl, opened the first time a transfer needs it instead of when the
// process starts: its own dependencies (Kerberos, LDAP, SSH, RTMP over
// GnuTLS and more) made up a sixth of the time to load the executable, and
// most runs never transfer anything. Opening it also initialises it
// (curl_global_init), once, before any handle is made.
//
// Every call works when the library cannot be opened: handles come back
// null, codes say the initialisation failed, and the failure is logged once.

#include <curl/curl.h>

#include <type_traits>

namespace keel {
namespace network {
namespace curl {

// The functions of the opened library; all null when it could not be opened.
struct Functions {
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMcode (*multiWakeup)(CURLM*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    const char* (*multiStrerror)(CURLMcode) = nullptr;
};

// Opens and initialises the library on first use (from any thread).
const Functions& library();

// Whether the library could be opened and initialised.
inline bool available() { return library().easyInit != nullptr; }

CURL* easyInit();
void easyCleanup(CURL* easy);
const char* easyStrerror(CURLcode code);
curl_slist* slistAppend(curl_slist* list, const char* line);
void slistFreeAll(curl_slist* list);
CURLM* multiInit();
CURLMcode multiCleanup(CURLM* multi);
CURLMcode multiAddHandle(CURLM* multi, CURL* easy);
CURLMcode multiRemoveHandle(CURLM* multi, CURL* easy);
CURLMcode multiPerform(CURLM* multi, int* stillRunning);
CURLMcode multiPoll(CURLM* multi, int timeoutMilliseconds);
CURLMcode multiWakeup(CURLM* multi);
CURLMsg* multiInfoRead(CURLM* multi, int* queued);
const char* multiStrerror(CURLMcode code);

// curl reads an option's value by the option's kind: a long, a curl_off_t
// or a pointer (data or function). Anything else passed through the
// variable argument list would be read wrongly.
template <typename T>
CURLcode easySetopt(CURL* easy, CURLoption option, T value) {
    static_assert(std::is_same<T, long>::value || std::is_same<T, curl_off_t>::value || std::is_pointer<T>::value,
                  "curl options take a long, a curl_off_t or a pointer");
    const Functions& functions = library();
    return functions.easySetopt != nullptr ? functions.easySetopt(easy, option, value) : CURLE_FAILED_INIT;
}

// Information is always written through a pointer of the kind it names.
template <typename T>
CURLcode easyGetinfo(CURL* easy, CURLINFO info, T* out) {
    const Functions& functions = library();
    return functions.easyGetinfo != nullptr ? functions.easyGetinfo(easy, info, out) : CURLE_FAILED_INIT;
}

} // namespace curl
} // namespace network
} // namespace keel
