#pragma once

// An application that starts the scripts the way the app shell does: every
// module registered, the test bindings, then a start script of the test's.

#include <gtest/gtest.h>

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

    static TestApp* app;

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Restarts the scripts and turns the loop until the start has happened;
    // the display link is stopped afterwards so tests run the frames.
    static void restartAndWait();
    static keel::MainLoop* loop() { return app->getMainLoop(); }
};

} // namespace keeltest
