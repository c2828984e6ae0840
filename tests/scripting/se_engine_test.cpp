/*
 * Tests se::ScriptEngine's lifecycle and evaluation through the EngineTest fixture: start and
 * cleanup, init and cleanup hooks, register callbacks, the generation counter, evalString,
 * runScript through a file delegate, and the GC log. Tests that clean up leave the engine started
 * again before they end, mostly by calling prepareStart() and then start(). Console output is
 * checked through captureOutput, which runs a lambda and returns what it wrote to out and err.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {
namespace {

class Engine : public EngineTest {};

// A register callback that accepts. A start succeeds only if some callback is registered and every
// one returns true, so a restart adds this one when it does not go through prepareStart().
bool succeed(se::Object*) {
    return true;
}

TEST_F(Engine, GlobalsAfterStart) {
    EXPECT_EQ(eval("[window === this, scriptEngineType, typeof forceGC, typeof __jsb_gc__, typeof __PrivateData,"
                   " typeof log, typeof console.log].join()")
                  .toString(),
              "true,V8,function,function,function,function,function");
    EXPECT_TRUE(engine()->isValid());
    EXPECT_FALSE(engine()->isInCleanup());
}

TEST_F(Engine, HooksRunOnceInOrderAndAreEmptied) {
    std::vector<std::string> calls;
    engine()->cleanup();
    engine()->addBeforeInitHook([&] { calls.push_back("beforeInit"); });
    engine()->addAfterInitHook([&] { calls.push_back("afterInit"); });
    engine()->addBeforeCleanupHook([&] { calls.push_back("beforeCleanup"); });
    // The after-cleanup hook records "late" if it runs once isInCleanup() is false again, so its
    // expected entry shows it runs while cleanup is still in progress.
    engine()->addAfterCleanupHook([&] { calls.push_back(engine()->isInCleanup() ? "afterCleanup" : "late"); });
    engine()->addRegisterCallback(succeed);
    ASSERT_TRUE(engine()->start());
    engine()->cleanup();
    prepareStart();
    ASSERT_TRUE(engine()->start());
    engine()->cleanup();
    // Each hook and callback shows up once across two starts and cleanups, so every list is
    // emptied after it has run.
    EXPECT_EQ(calls, (std::vector<std::string>{"beforeInit", "afterInit", "beforeCleanup", "afterCleanup"}));
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(Engine, StartWithoutCallbacksIsValidButFalse) {
    engine()->cleanup();
    // start() fails without callbacks, yet the engine is already valid, so it is cleaned up before
    // the restart.
    EXPECT_FALSE(engine()->start());
    EXPECT_TRUE(engine()->isValid());
    engine()->cleanup();
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(Engine, StartStopsAtTheFirstFailingCallback) {
    static int laterCalls = 0;
    engine()->cleanup();
    engine()->addRegisterCallback([](se::Object*) { return false; });
    engine()->addRegisterCallback([](se::Object*) { return ++laterCalls > 0; });
    EXPECT_FALSE(engine()->start());
    // The second callback never ran, because the failure stopped the loop first.
    EXPECT_EQ(laterCalls, 0);
    // The dropped callback does not come back at the next start.
    engine()->addRegisterCallback(succeed);
    EXPECT_TRUE(engine()->start());
    EXPECT_EQ(laterCalls, 0);
}

// The platform's last step of a start (waiting for a view set up meanwhile)
// is added by its first callback; a failing last step still fails the start.
TEST_F(Engine, ACallbackAddedDuringTheStartRunsAfterTheOthers) {
    // The callbacks are lambdas without captures, so they share this static list instead of
    // capturing a local one.
    static std::vector<std::string> calls;
    calls.clear();
    engine()->cleanup();
    engine()->addRegisterCallback([](se::Object*) {
        calls.push_back("first");
        se::ScriptEngine::getInstance()->addRegisterCallback([](se::Object*) {
            calls.push_back("added");
            return false;
        });
        return true;
    });
    engine()->addRegisterCallback([](se::Object*) {
        calls.push_back("second");
        return true;
    });
    EXPECT_FALSE(engine()->start());
    // The callback added during the start runs last, after "second". Its false result makes the
    // whole start fail.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "added"}));
    // Nothing of it is left for the next start.
    calls.clear();
    engine()->addRegisterCallback(succeed);
    EXPECT_TRUE(engine()->start());
    EXPECT_TRUE(calls.empty());
}

TEST_F(Engine, SecondStartCleansUpFirst) {
    int cleanups = 0;
    engine()->addBeforeCleanupHook([&] { ++cleanups; });
    eval("var fromFirstRun = 1;");
    prepareStart();
    // start() on a running engine cleans up first, so the before-cleanup hook fires once and
    // globals from the first run are gone.
    ASSERT_TRUE(engine()->start());
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(eval("typeof fromFirstRun").toString(), "undefined");
}

TEST_F(Engine, GenerationCountsStarts) {
    const uint32_t generation = engine()->getGeneration();
    engine()->cleanup();
    // cleanup leaves the generation as it is. Only a successful start raises it, by one.
    EXPECT_EQ(engine()->getGeneration(), generation);
    prepareStart();
    ASSERT_TRUE(engine()->start());
    EXPECT_EQ(engine()->getGeneration(), generation + 1);
}

// Native code may hold script memory past a cleanup (a buffer queued for
// the GPU, say): releasing it afterwards must not touch the gone isolate.
TEST_F(Engine, BackingStoresOutliveCleanup) {
    se::Value array = eval("var a = new Uint8Array(256); a[7] = 9; a");
    std::shared_ptr<v8::BackingStore> store = array.toObject()->getBackingStore();
    ASSERT_NE(store, nullptr);
    // Once the script value is dropped, the shared_ptr is the only holder shown here; byte 7 (set
    // to 9) is read after cleanup and then released.
    array.setUndefined();
    engine()->cleanup();
    EXPECT_EQ(static_cast<uint8_t*>(store->Data())[7], 9);
    store.reset();
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(Engine, EvalResults) {
    se::Value result;
    ASSERT_TRUE(engine()->evalString("1+1", -1, &result));
    EXPECT_EQ(result.toNumber(), 2);
    result.setString("unchanged");
    // A script that yields undefined leaves the result untouched, so the earlier string stays.
    ASSERT_TRUE(engine()->evalString("undefined", -1, &result));
    EXPECT_EQ(result.toString(), "unchanged");
    // A null script is refused with false.
    EXPECT_FALSE(engine()->evalString(nullptr));
    // Text ends at its first NUL byte.
    ASSERT_TRUE(engine()->evalString("3\0garbage(", 10, &result));
    EXPECT_EQ(result.toNumber(), 3);
}

TEST_F(Engine, EvalFromAnotherThreadIsRefusedSilently) {
    // ran starts as true, so reading false afterwards proves evalString returned false on the
    // worker thread.
    bool ran = true;
    CapturedOutput output = captureOutput([&] {
        std::thread worker([&] { ran = engine()->evalString("globalThis.touched = 1"); });
        worker.join();
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(eval("typeof touched").toString(), "undefined");
}

TEST_F(Engine, QuickScriptPathsAreShortenedInReports) {
    std::string location;
    engine()->setExceptionCallback([&](const char*, const char*, const char* stack) { location = stack; });
    CapturedOutput output =
        captureOutput([&] { engine()->evalString("throw new Error('q')", -1, nullptr, "/a/b/temp/quick-scripts/x/y.js"); });
    engine()->setExceptionCallback(nullptr);
    EXPECT_EQ(location, "[0]anonymous@x/y.js:1");
    // The failure line in err still carries the full path.
    EXPECT_NE(output.err.find("ScriptEngine::evalString script /a/b/temp/quick-scripts/x/y.js, failed!\n"),
              std::string::npos);
}

TEST_F(Engine, RunScriptReadsThroughTheDelegate) {
    se::ScriptEngine::FileOperationDelegate delegate;
    delegate.onGetStringFromFile = [](const std::string& path) {
        // Any other path gives an empty string, which runScript treats as a failure and logs as
        // "buffer is empty".
        return path == "main.js" ? std::string("var ran = 'main';") : std::string();
    };
    engine()->setFileOperationDelegate(delegate);
    EXPECT_TRUE(engine()->runScript("main.js"));
    EXPECT_EQ(global("ran").toString(), "main");
    CapturedOutput output = captureOutput([&] { EXPECT_FALSE(engine()->runScript("missing.js")); });
    EXPECT_EQ(output.err, "ScriptEngine::runScript script missing.js, buffer is empty!\n");
    // An empty delegate replaces the test one so it does not outlive this test.
    engine()->setFileOperationDelegate({});
}

TEST_F(Engine, GarbageCollectReportsSizes) {
    CapturedOutput output = captureOutput([&] { engine()->garbageCollect(); });
    // rfind with position 0 checks that the output starts with the GC begin line.
    EXPECT_TRUE(output.out.rfind("GC begin ..., (js->native map) size: 0, all objects: ", 0) == 0) << output.out;
    EXPECT_NE(output.out.find("\nGC end ..., (js->native map) size: 0, all objects: "), std::string::npos);
}

TEST_F(Engine, CleanupPrintsItsStepsOnceAndOnlyWhenValid) {
    CapturedOutput output = captureOutput([&] {
        engine()->cleanup();
        engine()->cleanup();
    });
    // The steps appear once: the second cleanup, on an engine no longer valid, prints nothing.
    EXPECT_EQ(output.out,
              "ScriptEngine::cleanup begin ...\n"
              "GC begin ..., (js->native map) size: 0, all objects: -1\n"
              "Function object is released!\n"
              "GC end ..., (js->native map) size: 0, all objects: -1\n"
              "ScriptEngine::cleanup end ...\n");
    EXPECT_FALSE(engine()->isValid());
    // After cleanup the global object is gone as well.
    EXPECT_EQ(engine()->getGlobalObject(), nullptr);
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(Engine, ForceGCCollects) {
    // Calling forceGC from script goes through the same collection and prints the same begin and
    // end lines.
    CapturedOutput output = captureOutput([&] { eval("forceGC()"); });
    EXPECT_NE(output.out.find("GC begin"), std::string::npos);
    EXPECT_NE(output.out.find("GC end"), std::string::npos);
}

} // namespace
} // namespace keeltest
