// 1,000 small GETs against a local server with 6 in flight: from a script
// through XMLHttpRequest (the main thread turning the scheduler the way the
// frame loop does), and the same requests made by libcurl's multi interface
// directly from C++.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/Scheduler.h"
#include "platform/linux/FileUtilsLinux.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"
#include "support/LocalHttpServer.h"

namespace {

// Each iteration completes 1,000 requests, with at most 6 open at once.
constexpr int kRequests = 1000;
constexpr int kInFlight = 6;

struct Setup {
    std::shared_ptr<keel::Scheduler> scheduler = std::make_shared<keel::Scheduler>();
    keeltest::LocalHttpServer server;
    std::string folder;

    Setup() {
        // Made the shared scheduler before the engine starts, and turned by hand in
        // BM_XMLHttpRequestSmallGets.
        keel::Scheduler::setShared(scheduler);
        server.setRoute("/small", keeltest::HttpRoute::withBody("{\"ok\":true}"));
        server.start();
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/keel-xhr-bench-XXXXXX";
        folder = mkdtemp(pattern);
        keel::FileUtilsLinux::setDocumentsPath(folder); // local storage goes there
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        engine->start();
        // runGets resets both counters and starts `inFlight` requests. Each load or error raises
        // done (an error raises failed as well) and sends that same XMLHttpRequest again until
        // `total` have started, so done reaches total only after every callback has run.
        const std::string script =
            "var done = 0; var failed = 0; var url = '" + server.url("/small") +
            "';"
            "function runGets(total, inFlight) {"
            "  done = 0; failed = 0; var started = 0;"
            "  function next(x) {"
            "    if (started >= total) return;"
            "    ++started; x.open('GET', url); x.send();"
            "  }"
            "  for (var i = 0; i < inFlight; ++i) {"
            "    var x = new XMLHttpRequest();"
            "    x.onload = function () { ++done; next(this); };"
            "    x.onerror = function () { ++failed; ++done; next(this); };"
            "    next(x);"
            "  }"
            "}";
        engine->evalString(script.c_str());
    }
    ~Setup() {
        server.stop();
        std::filesystem::remove_all(folder);
    }
};

Setup& setup() {
    // Made on the heap and never deleted, so ~Setup does not run; the server and the folder stay
    // until the process ends.
    static Setup* shared = new Setup(); // the engine lives until the process ends
    return *shared;
}

// Evaluates an expression and reads it as int32; used to poll the script's globals.
int32_t evalInt(const char* code) {
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(code, -1, &result);
    return result.toInt32();
}

void BM_XMLHttpRequestSmallGets(benchmark::State& state) {
    Setup& s = setup();
    const std::string run = "runGets(" + std::to_string(kRequests) + ", " + std::to_string(kInFlight) + ");";
    for (auto _ : state) {
        se::ScriptEngine::getInstance()->evalString(run.c_str());
        // Each poll turns the scheduler with a zero step, as a frame would, and then yields to
        // other threads.
        while (evalInt("done") < kRequests) {
            s.scheduler->update(0);
            std::this_thread::yield();
        }
    }
    // runGets resets failed, so this checks only the last iteration's requests.
    if (evalInt("failed") != 0) {
        state.SkipWithError("requests failed");
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_XMLHttpRequestSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl write callback: it appends the chunk and returns its full size. A smaller return makes
// libcurl abort the transfer.
size_t keepBody(char* bytes, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

void BM_CurlMultiSmallGets(benchmark::State& state) {
    Setup& s = setup();
    const std::string url = s.server.url("/small");
    CURLM* multi = curl_multi_init();
    std::string bodies[kInFlight];
    CURL* handles[kInFlight];
    for (int i = 0; i < kInFlight; ++i) {
        handles[i] = curl_easy_init();
        curl_easy_setopt(handles[i], CURLOPT_URL, url.c_str());
        // Keeps libcurl from using signals, which it requires when transfers share a process with
        // other threads.
        curl_easy_setopt(handles[i], CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, &keepBody);
        curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
    }
    int failed = 0;
    for (auto _ : state) {
        int started = 0;
        int finished = 0;
        // Every handle is out of the multi handle when an iteration starts. The previous iteration
        // removed each one as it finished and stopped re-adding at 1,000 starts.
        for (int i = 0; i < kInFlight; ++i) {
            bodies[i].clear();
            curl_multi_add_handle(multi, handles[i]);
            ++started;
        }
        while (finished < kRequests) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                // Unlike the script's counter, this adds up over all iterations.
                failed += message->data.result == CURLE_OK ? 0 : 1;
                CURL* easy = message->easy_handle;
                curl_multi_remove_handle(multi, easy);
                ++finished;
                // Keeps six in flight: the handle that just finished is added again while fewer
                // than 1,000 have started.
                if (started < kRequests) {
                    curl_multi_add_handle(multi, easy); // the same handle, reused
                    ++started;
                }
            }
            if (finished < kRequests) {
                // Waits up to 100 ms for activity instead of spinning.
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
    }
    for (CURL* easy : handles) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    if (failed != 0) {
        state.SkipWithError("requests failed");
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlMultiSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
