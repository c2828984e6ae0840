/*
 * Loads libcurl at run time with dlopen on first use, resolves every function the code uses into a
 * Functions table, and runs curl_global_init once before handing the table out. library() guards
 * the opening with std::call_once, so any thread may be first and all callers then share one
 * read-only table. Each wrapper reads the table and, when the pointer it needs is null because
 * opening, resolving or initialising failed, returns null, CURLM_INTERNAL_ERROR or a fixed text
 * instead of calling through. The failure is logged inside the single opening, so it appears once
 * per process.
 */
#include "platform/linux/network/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "base/Log.h"

namespace keel {
namespace network {
namespace curl {

namespace {

// The library the build was made against (its soname).
constexpr const char* kLibraryName = "libcurl.so.4";

// Casts the dlsym result to the pointer type; false when the name is not exported, which ends the
// && chain below at the first missing function.
template <typename Function>
bool find(void* handle, const char* name, Function* out) {
    *out = reinterpret_cast<Function>(dlsym(handle, name));
    return *out != nullptr;
}

// Any failure returns a default table with every pointer null, so pointers resolved before a
// missing name are thrown away rather than kept in a half-filled table.
Functions open() {
    Functions functions;
    // Kept open for the life of the process, with its symbols to itself.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror can return null, so a fixed reason stands in for the log line.
        const char* reason = dlerror();
        keel::log("network: %s cannot be opened (%s); no transfer can run", kLibraryName,
                  reason != nullptr ? reason : "unknown reason");
        return {};
    }
    // Resolved like the others but not stored: it is only called here, after every other name has
    // been found, so a library lacking any function is never initialised.
    CURLcode (*globalInit)(long) = nullptr;
    const bool found = find(handle, "curl_global_init", &globalInit) &&
                       find(handle, "curl_easy_init", &functions.easyInit) &&
                       find(handle, "curl_easy_cleanup", &functions.easyCleanup) &&
                       find(handle, "curl_easy_setopt", &functions.easySetopt) &&
                       find(handle, "curl_easy_getinfo", &functions.easyGetinfo) &&
                       find(handle, "curl_easy_strerror", &functions.easyStrerror) &&
                       find(handle, "curl_slist_append", &functions.slistAppend) &&
                       find(handle, "curl_slist_free_all", &functions.slistFreeAll) &&
                       find(handle, "curl_multi_init", &functions.multiInit) &&
                       find(handle, "curl_multi_cleanup", &functions.multiCleanup) &&
                       find(handle, "curl_multi_add_handle", &functions.multiAddHandle) &&
                       find(handle, "curl_multi_remove_handle", &functions.multiRemoveHandle) &&
                       find(handle, "curl_multi_perform", &functions.multiPerform) &&
                       find(handle, "curl_multi_poll", &functions.multiPoll) &&
                       find(handle, "curl_multi_wakeup", &functions.multiWakeup) &&
                       find(handle, "curl_multi_info_read", &functions.multiInfoRead) &&
                       find(handle, "curl_multi_strerror", &functions.multiStrerror);
    if (!found) {
        keel::log("network: %s lacks a function Keel uses; no transfer can run", kLibraryName);
        return {};
    }
    // A failed initialisation also discards the whole table, so available() reports false and
    // every wrapper takes its fallback.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        keel::log("network: %s could not be initialised; no transfer can run", kLibraryName);
        return {};
    }
    return functions;
}

// What a code is called when the library that names it is missing.
constexpr const char* kUnavailable = "libcurl is not available";

} // namespace

// Concurrent first callers wait until the single opening finishes; afterwards the static table is
// only read, so no lock is needed.
const Functions& library() {
    static std::once_flag opened;
    static Functions functions;
    std::call_once(opened, [] { functions = open(); });
    return functions;
}

CURL* easyInit() {
    const Functions& functions = library();
    return functions.easyInit != nullptr ? functions.easyInit() : nullptr;
}

// A null handle is skipped as well as a missing library.
void easyCleanup(CURL* easy) {
    const Functions& functions = library();
    if (functions.easyCleanup != nullptr && easy != nullptr) {
        functions.easyCleanup(easy);
    }
}

const char* easyStrerror(CURLcode code) {
    const Functions& functions = library();
    return functions.easyStrerror != nullptr ? functions.easyStrerror(code) : kUnavailable;
}

curl_slist* slistAppend(curl_slist* list, const char* line) {
    const Functions& functions = library();
    return functions.slistAppend != nullptr ? functions.slistAppend(list, line) : nullptr;
}

void slistFreeAll(curl_slist* list) {
    const Functions& functions = library();
    if (functions.slistFreeAll != nullptr) {
        functions.slistFreeAll(list);
    }
}

CURLM* multiInit() {
    const Functions& functions = library();
    return functions.multiInit != nullptr ? functions.multiInit() : nullptr;
}

CURLMcode multiCleanup(CURLM* multi) {
    const Functions& functions = library();
    // The multi wrappers return CURLM_INTERNAL_ERROR without a library, so callers see an ordinary
    // failure code and need no separate check.
    return functions.multiCleanup != nullptr ? functions.multiCleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode multiAddHandle(CURLM* multi, CURL* easy) {
    const Functions& functions = library();
    return functions.multiAddHandle != nullptr ? functions.multiAddHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode multiRemoveHandle(CURLM* multi, CURL* easy) {
    const Functions& functions = library();
    return functions.multiRemoveHandle != nullptr ? functions.multiRemoveHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode multiPerform(CURLM* multi, int* stillRunning) {
    const Functions& functions = library();
    return functions.multiPerform != nullptr ? functions.multiPerform(multi, stillRunning) : CURLM_INTERNAL_ERROR;
}

CURLMcode multiPoll(CURLM* multi, int timeoutMilliseconds) {
    const Functions& functions = library();
    // Waits on curl's own sockets only: no extra descriptors, and the count of ready ones is not
    // asked for; multiWakeup can end the wait early.
    return functions.multiPoll != nullptr ? functions.multiPoll(multi, nullptr, 0, timeoutMilliseconds, nullptr)
                                          : CURLM_INTERNAL_ERROR;
}

CURLMcode multiWakeup(CURLM* multi) {
    const Functions& functions = library();
    return functions.multiWakeup != nullptr ? functions.multiWakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* multiInfoRead(CURLM* multi, int* queued) {
    const Functions& functions = library();
    // Null means no message left, the same answer as with no library, so a read loop simply ends.
    return functions.multiInfoRead != nullptr ? functions.multiInfoRead(multi, queued) : nullptr;
}

const char* multiStrerror(CURLMcode code) {
    const Functions& functions = library();
    return functions.multiStrerror != nullptr ? functions.multiStrerror(code) : kUnavailable;
}

} // namespace curl
} // namespace network
} // namespace keel
