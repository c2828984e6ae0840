/*
 * Tests two script bindings: listFilesRecursively on the FileUtils object, and jsb.onError. Each
 * test runs script through the app's eval and stderrOf helpers, then checks the result, the array
 * contents and the exact text written to stderr. ListFilesRecursively builds a fresh temporary
 * tree for each test and hands its path to script as `root`. OnError gives script a `record`
 * function that appends the three arguments of every handler call to `got`. throwFrom raises
 * uncaught errors from a script with its own file name, and the last test restarts the engine to
 * show that a handler does not outlive it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestApp.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;

// Binding source path as it appears in the expected error lines; each message pairs it with a
// location inside that file.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// Runs code that throws, as a script file of its own.
void throwFrom(const char* code) {
    // Flushing before the capture keeps earlier buffered output out of it, and flushing again
    // before reading makes sure the engine's report of the uncaught error lands in the capture.
    // That report is then discarded.
    fflush(stderr);
    testing::internal::CaptureStderr();
    // The file name given here is what the handler later receives in its third argument, checked
    // through got[0][2].
    se::ScriptEngine::getInstance()->evalString(code, -1, nullptr, "thrower.js");
    fflush(stderr);
    testing::internal::GetCapturedStderr();
}

class ListFilesRecursively : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the created
        // directory's path; the ASSERT stops SetUp if creation failed.
        char pattern[] = "/tmp/keel-list-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash makes `root + file` a valid path and lets tests strip `root.length`
        // characters to get relative names such as "d/b.txt".
        root = std::string(pattern) + "/";
        // One file at the top, two nested ones and one inside a dot-directory. The expected
        // listing has five entries (a.txt, d/, d/b.txt, d/e/, d/e/c.txt): directories appear with
        // a trailing slash, and the dot-directory and its file are absent.
        for (const char* file : {"a.txt", "d/b.txt", "d/e/c.txt", ".hidden/x.txt"}) {
            fs::create_directories(fs::path(root + file).parent_path());
            // Each file holds its own relative name. The temporary stream closes at the end of the
            // statement, so the file is complete before the test runs.
            std::ofstream(root + file) << file;
        }
        // The path is pasted into a single-quoted script literal, which relies on the mkdtemp path
        // holding no quote.
        eval("var fu = jsb.FileUtils.getInstance(); var root = '" + root + "';");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
};

TEST_F(ListFilesRecursively, FillsTheArrayAndCutsWhatItHeldBeyond) {
    // `out` starts with ten elements, so the check below shows that the call shortens the array
    // instead of leaving stale entries behind it.
    eval("var out = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; var returned = fu.listFilesRecursively(root, out);");
    // The call returns nothing; results come back only through the array passed in.
    EXPECT_EQ(eval("typeof returned + ':' + out.length").toString(), "undefined:5");
    // Sorted because the test does not depend on listing order.
    EXPECT_EQ(eval("out.map(function (p) { return p.slice(root.length); }).sort().join()").toString(),
              "a.txt,d/,d/b.txt,d/e/,d/e/c.txt");
    // A missing directory empties the array completely, so the five entries from the earlier call
    // are gone.
    EXPECT_EQ(eval("fu.listFilesRecursively(root + 'missing/', out); out.length").toInt32(), 0);
}

TEST_F(ListFilesRecursively, RefusesWhatIsNotAnArrayOrNotAFileUtils) {
    const std::string wrapper = "js_engine_FileUtils_listFilesRecursively";
    // Every refusal ends with this same line naming the wrapper.
    const std::string outer = "[ERROR] Failed to invoke " + wrapper + ", location: " + kSource + ":585\n";
    const struct {
        const char* code;
        std::string err;
    } cases[] = {
        {"var plain = {a: 1}; fu.listFilesRecursively(root, plain)",
         "jsb: ERROR: File " + std::string(kSource) + ": Line: 575, Function: " + wrapper + "\n" + wrapper +
             " : 2nd argument should be an Array" + outer},
        {"fu.listFilesRecursively(root)",
         "[ERROR] (" + std::string(kSource) + ", 582): wrong number of arguments: 1, was expecting 2\n" + outer},
        {"fu.listFilesRecursively.call(new test.Counter(1), root, [])",
         "jsb: ERROR: File " + std::string(kSource) + ": Line: 564, Function: " + wrapper + "\n" + wrapper +
             " : Invalid Native Object" + outer},
        {"jsb.FileUtils.prototype.listFilesRecursively(root, [])",
         "jsb: ERROR: File " + std::string(kSource) + ": Line: 564, Function: " + wrapper + "\n" + wrapper +
             " : Invalid Native Object" + outer},
    };
    // Each refused call must print exactly its expected text, location included, and return
    // undefined.
    for (const auto& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), c.err) << c.code;
        EXPECT_TRUE(result.isUndefined()) << c.code;
    }
    // The rejected plain object is left as it was.
    EXPECT_EQ(eval("JSON.stringify(plain)").toString(), "{\"a\":1}");
}

class OnError : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // record keeps all three handler arguments so tests can inspect each one by position.
        eval("var got = []; function record(l, m, s) { got.push([l, m, s]); }");
    }
};

TEST_F(OnError, UncaughtErrorsReachTheInstalledFunction) {
    se::Value result;
    // Installing a function prints nothing and returns undefined.
    EXPECT_EQ(stderrOf("jsb.onError(record)", &result), "");
    EXPECT_TRUE(result.isUndefined());
    throwFrom("throw new Error('boom');");
    ASSERT_EQ(eval("got.length").toInt32(), 1);
    // The engine prefixes the message with "Uncaught ".
    EXPECT_EQ(eval("got[0][1]").toString(), "Uncaught Error: boom");
    EXPECT_EQ(eval("typeof got[0][0]").toString(), "string");
    EXPECT_NE(eval("got[0][2]").toString().find("thrower.js"), std::string::npos);

    // Native code can call the handler directly; null location and stack arrive in script as null,
    // and the message arrives as given.
    se::ScriptEngine::getInstance()->callExceptionCallback(nullptr, "native", nullptr);
    EXPECT_EQ(eval("JSON.stringify(got[1])").toString(), "[null,\"native\",null]");
}

TEST_F(OnError, AnythingButOneFunctionIsRefusedAndKeepsTheInstalledOne) {
    eval("jsb.onError(record);");
    const struct {
        const char* code;
        int count;
    } cases[] = {{"jsb.onError('x')", 1}, {"jsb.onError()", 0}, {"jsb.onError({})", 1}, {"jsb.onError(record, record)", 2}};
    for (const auto& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result),
                  "[ERROR] (" + std::string(kSource) + ", 596): expect 1 arguments of Function type, " +
                      std::to_string(c.count) + " provided\n[ERROR] Failed to invoke js_se_setExceptionCallback, location: " +
                      kSource + ":621\n")
            << c.code;
        EXPECT_TRUE(result.isUndefined());
    }
    // After all four refusals the originally installed record still receives errors, giving
    // exactly one entry.
    throwFrom("throw new Error('still heard');");
    EXPECT_EQ(eval("got.length").toInt32(), 1);
}

TEST_F(OnError, ANewFunctionReplacesTheOldOne) {
    // The second install replaces the first, so `first` stays 0.
    eval("var first = 0; jsb.onError(function () { first++; }); jsb.onError(record);");
    throwFrom("throw new Error('once');");
    EXPECT_EQ(eval("first + ':' + got.length").toString(), "0:1");
}

// A handler that throws is not called again for its own error; one that
// installs another handler while it runs keeps running safely.
TEST_F(OnError, HandlersThatThrowOrReplaceThemselves) {
    // The handler throws from inside itself; calls staying at 1 shows that its own error is not
    // sent back to it.
    eval("var calls = 0; jsb.onError(function () { calls++; throw new Error('from the handler'); });");
    throwFrom("throw new Error('first');");
    EXPECT_EQ(eval("calls").toInt32(), 1);

    // The running handler swaps itself for record and forces a collection mid-call. The result
    // "1:1" means the old handler ran only for 'replace' and record only for 'after'.
    eval("var outer = 0; jsb.onError(function () { jsb.onError(record); jsb.garbageCollect(); outer++; });");
    throwFrom("throw new Error('replace');");
    throwFrom("throw new Error('after');");
    EXPECT_EQ(eval("outer + ':' + got.length").toString(), "1:1");
}

// The function belongs to its engine: after a restart an error must not
// reach it (it is gone with the old engine).
TEST_F(OnError, TheHandlerGoesWithItsEngine) {
    eval("jsb.onError(record);");
    restartAndWait();
    // `got` is declared again because the old engine's globals are gone; the new engine has no
    // record function.
    eval("var got = [];");
    throwFrom("throw new Error('after the restart');");
    // A native call with non-null strings must not reach the old handler either.
    se::ScriptEngine::getInstance()->callExceptionCallback("loc", "native", "stack");
    EXPECT_EQ(eval("got.length").toInt32(), 0);
}

} // namespace
} // namespace keeltest
