#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "TestApp.h"
#include "base/ThreadPool.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "platform/image_fixtures.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_image_loader.h"
#include "support/LocalHttpServer.h"

namespace keeltest {
namespace {

using namespace keel_test;

// Standard base64: each full group of three bytes becomes four characters. A leftover single byte
// gives two characters plus "==", and two leftover bytes give three plus "=". For example, four
// bytes produce one full group and then "xx==", eight characters in all.
std::string base64Of(const Bytes& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // `i + 2 < size` admits only complete triples; the remainder of 0, 1 or 2 bytes is handled
    // below.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t n = bytes[i] << 16;
        out += std::string{kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += std::string{kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// Images in a temporary folder on the search path, and an HTTP server.
class LoadImage : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        char pattern[] = "/tmp/keel-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Four RGBA pixels, 16 bytes in all. The second pixel has alpha 128, so the tests can
        // check that partial alpha survives decoding.
        const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40};
        png = rgbaPng(2, 2, pixels);
        write("red.png", png);
        // A 3x1 8-bit grayscale image with values 0, 128 and 255.
        write("gray.png", encodePng({3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}}));
        // Starts like a PNG signature but is cut short, so decoding fails.
        write("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
        keel::FileUtils::getInstance()->addSearchPath(folder);
        server.setRoute("/ok.png", HttpRoute::withBody(std::string(png.begin(), png.end())));
        server.setRoute("/empty", HttpRoute::withBody(""));
        HttpRoute slow = HttpRoute::withBody(std::string(png.begin(), png.end()));
        // The 300 ms delay before responding makes this load finish only after several frames.
        slow.delayBeforeResponseMs = 300;
        server.setRoute("/slow.png", slow);
        ASSERT_TRUE(server.start());
        // arguments.length separates a callback made with no argument from one made with
        // undefined.
        eval("var results = []; function record(img) { results.push(arguments.length ? img : 'no argument'); }");
    }
    void TearDown() override {
        // Clears the decode hook so that a gate left by one test cannot block decodes in later
        // tests.
        jsb_image_loader_set_decode_hook(nullptr);
        server.stop();
        keel::FileUtils::getInstance()->setSearchPaths({});
        std::filesystem::remove_all(folder);
    }
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // Runs frames until the scripts have `count` results.
    void waitForResults(int count) {
        // ASSERT_EQ after the wait requires the exact count, so any extra callback fails the test.
        frameUntil([count] { return eval("results.length").toInt32() >= count; });
        ASSERT_EQ(eval("results.length").toInt32(), count);
    }
    std::string describe(int index) {
        // Non-objects become their string form (such as 'no argument'), error results become
        // 'error: ' + errorMsg, and images become ten fields. For red.png that is width 2, height
        // 2, 16 data bytes (2*2*4) and bpp 32.
        return eval("(function(r) { if (typeof r !== 'object') return String(r); if (r.errorMsg !== undefined) "
                    "return 'error: ' + r.errorMsg; return [r.width, r.height, r.data.length, r.bpp, r.hasAlpha, "
                    "r.compressed, r.numberOfMipmaps, r.glFormat, r.glInternalFormat, r.glType].join(); })(results[" +
                    std::to_string(index) + "])")
            .toString();
    }

    std::string folder;
    Bytes png;
    LocalHttpServer server;
};

TEST_F(LoadImage, FilesFileUrlsAndDataUrlsDecodeAlike) {
    eval("jsb.loadImage('red.png', record); jsb.loadImage('file://red.png', record);");
    // The data URL carries the same bytes as red.png, so all three loads must describe
    // identically.
    eval(("jsb.loadImage('data:image/png;base64," + base64Of(png) + "', record);").c_str());
    waitForResults(3);
    const std::string expected = "2,2,16,32,true,false,0,6408,6408,5121";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(describe(i), expected) << i;
    }
    // Bytes 4 to 7 are the second pixel, and its alpha of 128 comes back unchanged.
    EXPECT_EQ(eval("Array.from(results[0].data.subarray(4, 8)).join()").toString(), "0,255,0,128");
}

TEST_F(LoadImage, GrayscaleBecomesRGBA) {
    eval("jsb.loadImage('gray.png', record);");
    waitForResults(1);
    EXPECT_EQ(describe(0), "3,1,12,32,true,false,0,6408,6408,5121");
    // Each gray value is copied into R, G and B with alpha 255, giving 3*4 = 12 bytes, and
    // hasAlpha is true even though the source has no alpha.
    EXPECT_EQ(eval("Array.from(results[0].data).join()").toString(), "0,0,0,255,128,128,128,255,255,255,255,255");
}

TEST_F(LoadImage, RefusedPathsReportAndDoNotCallBack) {
    testing::internal::CaptureStderr();
    // Bad base64, a missing file and a single argument: none of these may call back.
    eval("jsb.loadImage('data:image/png;base64,@@@@', record); jsb.loadImage('nowhere.png', record);"
         "jsb.loadImage('a');");
    const std::string err = testing::internal::GetCapturedStderr();
    // Bad base64 fails the call itself, so its report is followed by the "Failed to invoke" line.
    // find() lets other text sit around each expected piece.
    EXPECT_NE(err.find("[ERROR] (scripting/js-bindings/manual/jsb_global, 967): Decode base64 image data failed!\n"
                       "[ERROR] Failed to invoke js_loadImage, location: scripting/js-bindings/manual/jsb_global:1007\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[ERROR] (scripting/js-bindings/manual/jsb_global, 980): File (nowhere.png) doesn't exist!\n"),
              std::string::npos);
    EXPECT_NE(err.find("[ERROR] (scripting/js-bindings/manual/jsb_global, 1004): wrong number of arguments: 1, "
                       "was expecting 2\n"),
              std::string::npos);
    // The empty path is answered at once, without an argument.
    eval("jsb.loadImage('', record);");
    // Read without running any frame, so the empty path's answer came synchronously, inside the
    // call.
    EXPECT_EQ(describe(0), "no argument");
    // Ten more frames still give one result: the refused calls queued nothing.
    for (int frame = 0; frame < 10; ++frame) {
        loop()->doCaller();
    }
    EXPECT_EQ(eval("results.length").toInt32(), 1);
}

TEST_F(LoadImage, UndecodableImagesCallBackWithAnError) {
    eval("jsb.loadImage('broken.png', record);");
    waitForResults(1);
    // The decode error names the file as the script gave it.
    EXPECT_EQ(describe(0), "error: initWithImageFile: broken.png failed!");
}

TEST_F(LoadImage, RemoteImagesAndTheirFailures) {
    eval(("jsb.loadImage('" + server.url("/ok.png") + "', record);").c_str());
    waitForResults(1);
    EXPECT_EQ(describe(0), "2,2,16,32,true,false,0,6408,6408,5121");
    eval(("jsb.loadImage('" + server.url("/missing") + "', record);").c_str());
    waitForResults(2);
    // A failed download reports the HTTP status in its message.
    EXPECT_EQ(describe(1),
              "error: Downloader: Failed to download " + server.url("/missing") + " with status code (404)");
    eval(("jsb.loadImage('" + server.url("/empty") + "', record);").c_str());
    waitForResults(3);
    // Only the prefix of the empty-body error is fixed.
    EXPECT_EQ(describe(2).rfind("error: Getting image from (", 0), 0u) << describe(2);
    eval(("jsb.loadImage('" + server.url("/slow.png") + "', record);").c_str());
    waitForResults(4);
    // The delayed route still loads normally.
    EXPECT_EQ(describe(3), "2,2,16,32,true,false,0,6408,6408,5121");
}

TEST_F(LoadImage, LoadsOfAnEndedEngineRunAreDropped) {
    HttpRoute held = HttpRoute::withBody(std::string(png.begin(), png.end()));
    // The server sends nothing on this route until releaseHeld, which keeps the download in flight
    // across the restart.
    held.holdUntilReleased = true;
    server.setRoute("/held.png", held);
    eval(("var oldRun = true; jsb.loadImage('" + server.url("/held.png") +
          "', function() { globalThis.oldCallbackRan = true; });")
             .c_str());
    restartAndWait();
    server.releaseHeld();
    // About 100 frames with 5 ms sleeps give the released download time to finish and its result
    // time to be delivered.
    for (int frame = 0; frame < 100; ++frame) {
        loop()->doCaller();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The old run's callback must never run, so the flag is never set.
    EXPECT_EQ(eval("typeof oldCallbackRan").toString(), "undefined");
}

TEST_F(LoadImage, RemoteImagesOverTheLimitFailEarlyWithAnError) {
    // The default limit is 64 MiB, 67108864 bytes.
    EXPECT_EQ(kMaxImageDownloadBytes, 64u * 1024 * 1024);
    constexpr size_t kLimit = 4096;
    // The guard restores the default limit even if an assertion ends the test early.
    struct SmallLimit {
        SmallLimit() { jsb_image_loader_set_download_limit(kLimit); }
        ~SmallLimit() { jsb_image_loader_set_download_limit(kMaxImageDownloadBytes); }
    } smallLimit;
    // The server holds back the rest of each body: a load that read on
    // would never end.
    HttpRoute declared = HttpRoute::withBody(std::string(kLimit + 1, 'x'));
    // This body is 4097 bytes, one over the limit, and the server stops after sending none of it.
    // The load can only end if it is refused on the declared length alone.
    declared.holdAfterBodyBytes = 0;
    server.setRoute("/declared.png", declared);
    // 65536 bytes in 1024-byte chunks with no declared length. The server stops after 8192 bytes,
    // so the loader must give up once it passes 4096, before it reaches the stall.
    HttpRoute chunked = HttpRoute::withBody(std::string(16 * kLimit, 'x'));
    chunked.chunkedEncoding = true;
    chunked.chunkSize = 1024;
    chunked.holdAfterBodyBytes = 2 * kLimit;
    server.setRoute("/chunked.png", chunked);

    eval(("jsb.loadImage('" + server.url("/declared.png") + "', record); jsb.loadImage('" +
          server.url("/chunked.png") + "', record);")
             .c_str());
    waitForResults(2);
    // A set, because the two failures may arrive in either order.
    std::set<std::string> errors{describe(0), describe(1)};
    const std::string tooLarge = ": the response is larger than " + std::to_string(kLimit) + " bytes";
    EXPECT_EQ(errors, (std::set<std::string>{"error: Downloader: Failed to download " + server.url("/declared.png") +
                                                 tooLarge,
                                             "error: Downloader: Failed to download " + server.url("/chunked.png") +
                                                 tooLarge}));
    // Under the limit images still load.
    eval(("jsb.loadImage('" + server.url("/ok.png") + "', record);").c_str());
    waitForResults(3);
    EXPECT_EQ(describe(2), "2,2,16,32,true,false,0,6408,6408,5121");
}

TEST_F(LoadImage, RestartDropsDecodesStillQueued) {
    // Every decode that runs waits at a gate until the restart is over.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool open = false;

        void openUp() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    // Runs on the decoding threads. Each notify wakes the test thread waiting for `started` to
    // reach the thread count.
    jsb_image_loader_set_decode_hook([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        ++gate->started;
        gate->changed.notify_all();
        // The predicate handles spurious wakeups and lets a decode pass straight through once the
        // gate is already open.
        gate->changed.wait(lock, [&gate] { return gate->open; });
    });
    std::shared_ptr<keel::ThreadPool> pool = jsb_image_loading_pool();
    ASSERT_NE(pool, nullptr);
    // The number of decodes that can be held at the gate at the same time.
    const int threads = pool->getThreadCount();
    // However the test ends, the held threads go on before the pool is joined.
    struct OpensAtExit {
        std::shared_ptr<Gate> gate;
        // Runs even when an ASSERT returns early, so blocked threads are released before the pool
        // is joined.
        ~OpensAtExit() { gate->openUp(); }
    } opensAtExit{gate};
    constexpr int kQueued = 30;
    // Thirty loads are more than the thread count, so the surplus waits in the pool's queue.
    eval("for (var i = 0; i < " + std::to_string(kQueued) + "; ++i) jsb.loadImage('red.png', record);");
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // Waits until every pool thread is blocked inside the hook; the 30 s bound turns a hang
        // into a failure.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->started == threads; }));
    }

    // The test keeps the old pool, so the cleanup does not join the threads
    // held at the gate; the rest of its queue then drains after the restart.
    restartAndWait();
    gate->openUp();
    pool.reset(); // joins the threads once the queue is empty
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // No queued decode reached the hook after the restart; only those already running before
        // it did.
        EXPECT_EQ(gate->started, threads) << "of " << kQueued << " queued";
    }

    // The new run decodes as before.
    eval("var results = []; function record(img) { results.push(img); }");
    eval("jsb.loadImage('red.png', record);");
    waitForResults(1);
    EXPECT_EQ(describe(0), "2,2,16,32,true,false,0,6408,6408,5121");
    std::lock_guard<std::mutex> lock(gate->mutex);
    // The new run's single decode went through the now open gate, adding exactly one to the count.
    EXPECT_EQ(gate->started, threads + 1);
}

// A thread starter that always reports failure, so the pool gets no working thread.
bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

std::unique_ptr<keel::ThreadPool> poolThatStartsNoThread(int threadCount) {
    return keel::ThreadPool::newFixedThreadPool(threadCount, startNoThread);
}

TEST_F(LoadImage, ALoadWithNoThreadToDecodeOnFailsOnceOnALaterFrame) {
    // The process has no thread left for the engine's decoding pool.
    struct UsualPoolAtExit {
        // Restores the default pool factory when the test ends, even if it ends early.
        ~UsualPoolAtExit() { jsb_set_image_loading_pool_factory(nullptr); }
    } usualPoolAtExit;
    jsb_set_image_loading_pool_factory(poolThatStartsNoThread);
    // The restart makes the new engine build its decoding pool through the failing factory.
    restartAndWait();
    eval("var results = []; function record(img) { results.push(arguments.length ? img : 'no argument'); }");
    const std::string paths[] = {"red.png", "data:image/png;base64," + base64Of(png), server.url("/ok.png")};
    int answers = 0;
    for (const std::string& path : paths) {
        // The trace uses only the first 30 characters because the data URL is long.
        SCOPED_TRACE(path.substr(0, 30));
        testing::internal::CaptureStderr();
        eval("jsb.loadImage('" + path + "', record);");
        // Answered as every load is, never inside the call.
        EXPECT_EQ(eval("results.length").toInt32(), answers);
        // Exactly one answer per load, delivered on a later frame.
        waitForResults(++answers);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(describe(answers - 1),
                  "error: Loading image (" + path + ") failed: no thread could be started to decode it");
        // The stderr output also carries the decoder's initWithImageFile failure line for this
        // path.
        EXPECT_NE(err.find("initWithImageFile: " + path + " failed!"), std::string::npos) << err;
    }
    // Ten more frames add no answer, so each load fails exactly once.
    runFrames(10);
    EXPECT_EQ(eval("results.length").toInt32(), answers);
}

TEST_F(LoadImage, SaveImageDataWritesPixelsThatReadBack) {
    const std::string path = folder + "/saved.png";
    // A 2x1 image of 8 bytes: a red pixel, then a blue one.
    EXPECT_TRUE(eval(("jsb.saveImageData(new Uint8Array([255,0,0,255, 0,0,255,255]), 2, 1, '" + path + "')").c_str())
                    .toBoolean());
    std::ifstream file(path, std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ReadBack back;
    ASSERT_TRUE(readPng(saved, &back));
    EXPECT_EQ(back.width, 2u);
    EXPECT_EQ(back.height, 1u);
    // The pixels read back byte for byte, alpha included.
    EXPECT_EQ(back.pixels, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));

    // A save that fails answers false as the other whole-file writes do,
    // without a line: too few bytes for the size (nothing is written), a
    // folder in the way.
    std::filesystem::create_directory(folder + "/taken.png");
    // The first call gives 4 bytes where a 2x2 image needs 16; the second targets a path already
    // taken by a directory.
    for (const std::string& call : {"new Uint8Array(4), 2, 2, '" + folder + "/short.png'",
                                    "new Uint8Array(4), 1, 1, '" + folder + "/taken.png'"}) {
        SCOPED_TRACE(call);
        testing::internal::CaptureStderr();
        const se::Value answer = eval("jsb.saveImageData(" + call + ")");
        const std::string err = testing::internal::GetCapturedStderr();
        // The answer must be the boolean false, not undefined or another falsy value.
        EXPECT_TRUE(answer.isBoolean() && !answer.toBoolean());
        EXPECT_EQ(err, "");
    }
    // The short case leaves no file behind, and the directory in the way stays as it was.
    EXPECT_FALSE(std::filesystem::exists(folder + "/short.png"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.png"));

    testing::internal::CaptureStderr();
    // Without a path the call has 3 arguments instead of 4 and is refused with a count error.
    eval("jsb.saveImageData(new Uint8Array(4), 1, 1)");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(scripting/js-bindings/manual/jsb_global, 1036): wrong number of arguments: 3, was expecting 4"),
              std::string::npos)
        << err;
}

} // namespace
} // namespace keeltest
