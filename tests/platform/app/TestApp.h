#pragma once

// An application that starts the scripts the way the app shell does: every
// module registered, the test bindings, then a start script of the test's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "TestBindings.h"
#include "platform/Application.h"
#include "platform/linux/MainLoop.h"
#include "platform/linux/RunLoop.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace keeltest {

class TestApp : public keel::Application {
public:
    TestApp(int width, int height) : Application("Keel Test", width, height) {}

    bool applicationDidFinishLaunching() override {
        ++launches;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        engine->addRegisterCallback(register_test_bindings);
        if (!engine->start()) {
            return false;
        }
        engine->evalString(startScript.c_str());
        return true;
    }

    int launches = 0;
    std::string startScript = "var ticks = 0; function gameTick() { ++ticks; }";
};

// One application for the whole test program (V8 starts once per process).
class AppTest : public testing::Test {
public:
    static se::Value eval(const std::string& code);

    // What evaluating some code returned and printed.
    struct Call {
        se::Value result;
        std::string out; // only from callWithOutput
        std::string err;
    };
    // Evaluates the code with standard error captured.
    static Call call(const std::string& code);
    // Evaluates the code with standard output and standard error captured.
    static Call callWithOutput(const std::string& code);
    // What evaluating the code wrote to standard error; its result goes to
    // `result` when given.
    static std::string stderrOf(const std::string& code, se::Value* result = nullptr);

    static TestApp* app;

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Restarts the scripts and turns the loop until the start has happened;
    // the display link is stopped afterwards so tests run the frames.
    static void restartAndWait();
    // Starts the scripts again (no start script) with a plain object whose
    // "mine" is 7 already on the global as `name` when the modules register.
    static bool restartWithPresetObject(const char* name);
    static keel::MainLoop* loop() { return app->getMainLoop(); }

    // Runs `count` frames 5 ms apart, so work on other threads can come back.
    static void runFrames(int count);
    // Runs frames 5 ms apart until `done` holds (checked before each frame):
    // false when it still did not after `limit`, a wall-clock time generous
    // for a loaded machine.
    static bool frameUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = kGenerousWait);
    // The same for a script condition.
    static bool frameUntil(const std::string& condition, std::chrono::milliseconds limit = kGenerousWait);
    // Waits for `done` without running frames (work of other threads only).
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kGenerousWait);

    static constexpr std::chrono::milliseconds kGenerousWait{60000};
    // The roots native code holds on the script object the expression
    // evaluates to (the evaluation's own value roots it as well while it
    // lives).
    static uint32_t rootsOf(const std::string& expression);
};

} // namespace keeltest
