/*
 * Checks how the engine reports failures: uncaught errors from evalString and from native calls,
 * syntax errors, unhandled promise rejections, fatal and out-of-memory callbacks, and console
 * printing. The Reporting fixture installs both exception callbacks in SetUp so every report is
 * collected, and removes them in TearDown. Tests compare those reports with the exact text
 * captured from stderr. A script-level __errorHandler, when one is defined, is checked as a third
 * receiver. Console tests use a plain EngineTest and compare captured stdout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {
namespace {

// One callback invocation, its three arguments copied in the order location, message, stack.
struct Report {
    std::string location;
    std::string message;
    std::string stack;
};

class Reporting : public EngineTest {
protected:
    // The callbacks are set on the engine that the base SetUp has already started, so every report
    // made during the test lands in one of the two vectors.
    void SetUp() override {
        EngineTest::SetUp();
        engine()->setExceptionCallback(
            [this](const char* l, const char* m, const char* s) { nativeReports.push_back({l, m, s}); });
        engine()->setJSExceptionCallback(
            [this](const char* l, const char* m, const char* s) { scriptReports.push_back({l, m, s}); });
    }
    // The lambdas capture this, so they are cleared before the base cleanup; the engine outlives
    // the fixture and must not keep pointers into it.
    void TearDown() override {
        engine()->setExceptionCallback(nullptr);
        engine()->setJSExceptionCallback(nullptr);
        EngineTest::TearDown();
    }
    // Evaluates under a file name so the reports carry it, asks for no result, and returns the
    // captured output instead of expecting success, since these scripts fail on purpose.
    CapturedOutput evalFile(const char* code, const char* file) {
        return captureOutput([&] { engine()->evalString(code, -1, nullptr, file); });
    }

    std::vector<Report> nativeReports;
    std::vector<Report> scriptReports;
};

TEST_F(Reporting, UncaughtErrorInEvalString) {
    eval("var handled = null; function __errorHandler(f, l, m, s) { handled = [f, l, m, s]; }");
    CapturedOutput output = evalFile("\nfunction f() { throw new Error('M'); }\nf();", "main.js");
    EXPECT_EQ(output.err,
              "ScriptEngine::evalString catch exception:\n"
              "ERROR: Uncaught Error: M, location: main.js:0:0\n"
              "STACK:\n"
              "[0]f@main.js:2\n"
              "[1]anonymous@main.js:3\n"
              "ScriptEngine::evalString script main.js, failed!\n");
    ASSERT_EQ(nativeReports.size(), 1u);
    // When the error has stack frames, the location given to the callbacks is replaced by a
    // pointer to the stack.
    EXPECT_EQ(nativeReports[0].location, "(see stack)");
    EXPECT_EQ(nativeReports[0].message, "Uncaught Error: M");
    EXPECT_EQ(nativeReports[0].stack, "[0]f@main.js:2\n[1]anonymous@main.js:3");
    ASSERT_EQ(scriptReports.size(), 1u);
    EXPECT_EQ(scriptReports[0].location, "(see stack)");
    EXPECT_EQ(eval("handled[0] + '|' + handled[1] + '|' + handled[2] + '|' + handled[3]").toString(),
              "main.js|0|Uncaught Error: M|[0]f@main.js:2\n[1]anonymous@main.js:3");
}

TEST_F(Reporting, ErrorWithoutFramesKeepsTheLocation) {
    // A syntax error has no stack frames.
    CapturedOutput output = evalFile("var = ;", "main.js");
    ASSERT_EQ(nativeReports.size(), 1u);
    // With no frames, the file and position stay in the location and the stack is empty.
    EXPECT_EQ(nativeReports[0].location, "main.js:0:0");
    EXPECT_EQ(nativeReports[0].stack, "");
    EXPECT_NE(output.err.find("ERROR: Uncaught SyntaxError: Unexpected token '=', location: main.js:0:0\n"), std::string::npos)
        << output.err;
    EXPECT_NE(output.err.find("ScriptEngine::evalString script main.js, failed!\n"), std::string::npos);
}

TEST_F(Reporting, ErrorHandlerIsNotReentered) {
    eval("var handlerCalls = 0; function __errorHandler() { ++handlerCalls; throw new Error('inner'); }");
    CapturedOutput output = evalFile("throw new Error('outer');", "main.js");
    // The handler's own throw does not call it again: one call, yet both errors reach the native
    // callback in order.
    EXPECT_EQ(global("handlerCalls").toInt32(), 1);
    ASSERT_EQ(nativeReports.size(), 2u);
    EXPECT_EQ(nativeReports[0].message, "Uncaught Error: outer");
    EXPECT_EQ(nativeReports[1].message, "Uncaught Error: inner");
    EXPECT_NE(output.err.find("ERROR: Uncaught Error: inner"), std::string::npos);
    EXPECT_NE(output.err.find("ERROR: __errorHandler has exception\n"), std::string::npos);
    // The guard is lowered again afterwards.
    evalFile("throw new Error('again');", "main.js");
    EXPECT_EQ(global("handlerCalls").toInt32(), 2);
}

TEST_F(Reporting, PromiseRejectionsReachBothCallbacks) {
    CapturedOutput output = evalFile("var p = Promise.reject(3);", "p.js");
    // An unhandled rejection prints nothing; it only reaches the callbacks.
    EXPECT_EQ(output.out + output.err, "");
    ASSERT_EQ(nativeReports.size(), 1u);
    // The rejection report has an empty location, and its stack text starts with the rejected
    // value 3 followed by the script trace.
    EXPECT_EQ(nativeReports[0].location, "");
    EXPECT_EQ(nativeReports[0].message, "unhandledRejectedPromise");
    EXPECT_EQ(nativeReports[0].stack, "3\nstacktrace: \n[0]anonymous@p.js:1\n");
    ASSERT_EQ(scriptReports.size(), 1u);

    // Attaching a handler after the rejection produces a second report of its own kind.
    eval("p.catch(function() {});");
    ASSERT_EQ(nativeReports.size(), 2u);
    EXPECT_EQ(nativeReports[1].message, "handlerAddedAfterPromiseRejected");
}

TEST_F(Reporting, UncaughtErrorFromNativeCall) {
    eval("function tick() { null.x; }");
    // An error thrown inside a function called from native code is reported like one from
    // evalString.
    CapturedOutput output = captureOutput([&] { global("tick").toObject()->call({}, nullptr); });
    ASSERT_EQ(nativeReports.size(), 1u);
    EXPECT_EQ(nativeReports[0].message, "Uncaught TypeError: Cannot read properties of null (reading 'x')");
    EXPECT_NE(output.err.find("ERROR: Uncaught TypeError"), std::string::npos);
}

TEST_F(Reporting, FatalAndOutOfMemoryErrors) {
    CapturedOutput output = captureOutput([] {
        // The static callbacks can be called directly; each prints a tagged line to stderr and
        // reaches both registered callbacks.
        se::ScriptEngine::onFatalErrorCallback("v8::Here", "went wrong");
        se::ScriptEngine::onOOMErrorCallback("v8::Heap", true);
    });
    EXPECT_EQ(output.err,
              "[FATAL ERROR] location: v8::Here, message: went wrong\n"
              "[OOM ERROR] location: v8::Heap, is heap out of memory: true\n");
    ASSERT_EQ(nativeReports.size(), 2u);
    EXPECT_EQ(nativeReports[0].message, "went wrong");
    // A fatal error carries no script stack, so a fixed placeholder fills the stack argument.
    EXPECT_EQ(nativeReports[0].stack, "(no stack information)");
    EXPECT_EQ(nativeReports[1].location, "v8::Heap");
    EXPECT_EQ(nativeReports[1].message, "is heap out of memory: true");
    // Script reports are counted rather than compared, showing that both kinds of failure reach
    // the script callback too.
    EXPECT_EQ(scriptReports.size(), 2u);
}

// Console tests need no reports, only the started engine and captured stdout.
class Console : public EngineTest {};

TEST_F(Console, PrintsWithPrefixesAndMerging) {
    const struct {
        const char* code;
        const char* printed;
    } cases[] = {
        {"console.log()", ""},
        {"console.log(0.1)", "JS: 0.10000000000000001\n"},
        {"console.log('%s and %s', 1, 2)", "JS: 1 and 2\n"},
        {"console.log('100%', 5)", "JS: 100% 5\n"},
        {"console.log('%x', 5)", "JS: %x 5\n"},
        {"console.log('a', '%d', 7)", "JS: a 7\n"},
        {"console.debug('d')", "JS: [DEBUG]: d\n"},
        {"console.info('i', 2)", "JS: [INFO]: i 2\n"},
        {"console.warn('w')", "JS: [WARN]: w\n"},
        {"console.error('e', {})", "JS: [ERROR]: e [object Object]\n"},
        {"console.assert(false)", ""},
        {"console.assert(false, 'a', 'b')", "JS: [ASSERT]: a b\n"},
        {"console.assert(0, 'a')", ""},
        {"console.assert(true, 'a')", ""},
        {"log(5)", ""},
        {"log('hi')", "JS: hi\n"},
    };
    // Each call must print exactly the expected text on stdout and nothing on stderr. An empty
    // console.log prints nothing. %s takes the next arguments in turn, while an unknown %x and a
    // trailing % stay as written, with the leftover arguments appended after spaces.
    // console.assert prints only when given false and a message, and not for 0. The global log
    // prints its string argument but nothing for a number.
    for (const auto& c : cases) {
        CapturedOutput output = captureOutput([&] { eval(c.code); });
        EXPECT_EQ(output.out, c.printed) << c.code;
        EXPECT_EQ(output.err, "") << c.code;
    }
}

// Values whose text the script side cannot make (the conversion throws) or
// whose holder lookup throws: every console function prints something and
// the script goes on, with nothing thrown at it.
TEST_F(Console, ValuesWithoutTextPrintAndTheScriptGoesOn) {
    // Each value either makes its string conversion throw or makes the lookup behind the printing
    // throw, and the expected text is the generic object tag of its kind.
    const struct {
        const char* value;
        const char* text;
    } values[] = {
        {"[Object.create(null)]", "[object Array]"},
        {"[Symbol('s')]", "[object Array]"},
        {"(function() { var p = Proxy.revocable({}, {}); p.revoke(); return p.proxy; })()", "[object Object]"},
        {"new Proxy({}, {has: function() { throw new Error('trap'); }})", "[object Object]"},
        {"[1, {toString: function() { throw new Error('no'); }}]", "[object Array]"},
    };
    const struct {
        const char* function;
        const char* prefix;
    } functions[] = {{"log", ""}, {"info", "[INFO]: "}, {"warn", "[WARN]: "}, {"error", "[ERROR]: "}, {"debug", "[DEBUG]: "}};
    for (const auto& v : values) {
        for (const auto& f : functions) {
            // The try block would store any thrown error in caught; the final console.log shows
            // the script ran on past the failed print.
            const std::string code = std::string("var caught = 'nothing'; try { console.") + f.function + "(" +
                                     v.value + "); } catch (e) { caught = String(e); } console.log('after');";
            CapturedOutput output = captureOutput([&] { eval(code); });
            // The function's prefix appears as for printable values, followed by the generic tag
            // and the after line.
            EXPECT_EQ(output.out, std::string("JS: ") + f.prefix + v.text + "\nJS: after\n") << code;
            EXPECT_EQ(global("caught").toString(), "nothing") << code;
        }
    }
}

TEST_F(Console, ValuesWithoutTextMergeIntoTheFormat) {
    // A value without text is still substituted for %s, and the remaining 5 is appended after a
    // space.
    CapturedOutput output = captureOutput([&] { eval("console.log('%s and', [Symbol()], 5)"); });
    EXPECT_EQ(output.out, "JS: [object Array] and 5\n");
}

// Native code that goes on calling into the engine after a script failure
// inside a bound call: the failure is reported once, and nothing is left
// pending for the calls that follow.
TEST_F(Reporting, BoundCallsGoOnAfterScriptFailures) {
    // Five steps, each a native binding that meets a script failure and goes on: a throwing
    // getter, a revoked proxy, a throwing callback followed by one that returns, and a method
    // given a value without text.
    CapturedOutput output = evalFile(
        "var got = test.readThenCall({get x() { throw new Error('getter'); }}, 'x', function(v) { return typeof v; });"
        "var revoked = Proxy.revocable({}, {}); revoked.revoke();"
        "var viaProxy = test.readThenCall(revoked.proxy, 'x', function(v) { return 'called'; });"
        "var returned = test.callEach([function() { throw new Error('first'); }, function() { return 1; }]);"
        "var described = new test.Counter(2).describe([Object.create(null)]);",
        "main.js");
    // got is undefined because the failed getter left the read value undefined, viaProxy shows the
    // callback ran after the failed read, returned counts only the second function, and described
    // joins the generic array tag with the counter's value 2.
    EXPECT_EQ(eval("[got, viaProxy, returned, described].join()").toString(), "undefined,called,1,[object Array]2");
    // Only the callback's own error reaches the reports; the getter's and the
    // trap's are the failed reads of the converters.
    ASSERT_EQ(nativeReports.size(), 1u) << output.err;
    EXPECT_EQ(nativeReports[0].message, "Uncaught Error: first");
    EXPECT_NE(output.err.find("Invoking function ("), std::string::npos) << output.err;
}

} // namespace
} // namespace keeltest
