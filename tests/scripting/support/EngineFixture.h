#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {

// Starts the script engine with the test bindings for each test and cleans
// it up afterwards. One engine serves the whole process (V8 starts once);
// every test is a restart.
class EngineTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static se::ScriptEngine* engine() { return se::ScriptEngine::getInstance(); }
    // Adds the class-registry hooks and the test bindings for the next start.
    static void prepareStart();

    // Evaluates and expects success; the result of the script.
    se::Value eval(const std::string& code);
    // A full collection whose finalizers have run when it returns.
    void collectGarbage();
    // A global script value, converted.
    se::Value global(const char* name);
    // The native object bound to the script value `code` evaluates to.
    template <typename T>
    T* nativeOf(const std::string& code) {
        const se::Value value = eval(code);
        return value.isObject() ? static_cast<T*>(value.toObject()->getPrivateData()) : nullptr;
    }
    // What evaluating the code wrote to standard error.
    std::string errorsOf(const std::string& code);
};

// Captures what a piece of code writes to stdout and stderr.
struct CapturedOutput {
    std::string out;
    std::string err;
};

template <typename F>
CapturedOutput captureOutput(F&& f) {
    fflush(stdout);
    fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    fflush(stdout);
    fflush(stderr);
    CapturedOutput captured;
    captured.out = testing::internal::GetCapturedStdout();
    captured.err = testing::internal::GetCapturedStderr();
    return captured;
}

} // namespace keeltest
