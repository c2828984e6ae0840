/*
 * Implements EngineTest over the process-wide engine instance: SetUp registers the startup hooks
 * and bindings and starts the engine, TearDown cleans it up, and the helpers evaluate code, read
 * globals and force collections.
 */
#include "EngineFixture.h"

#include "TestBindings.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

namespace keeltest {

void EngineTest::SetUpTestSuite() {
    // Create V8 outside any output capture: it prints a flag warning once.
    engine();
}

// The class registry is set up before each start and torn down after each cleanup, and the test
// bindings are registered into the global object as the engine starts.
void EngineTest::prepareStart() {
    engine()->addBeforeInitHook([] { JSBClassType::init(); });
    engine()->addAfterCleanupHook([] { JSBClassType::destroy(); });
    engine()->addRegisterCallback(register_test_bindings);
}

void EngineTest::SetUp() {
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

void EngineTest::TearDown() {
    engine()->cleanup();
}

se::Value EngineTest::eval(const std::string& code) {
    se::Value result;
    // The explicit length makes the engine read exactly the string's bytes under the file name
    // test.js; a failed evaluation fails the test through EXPECT but still returns the empty
    // result.
    EXPECT_TRUE(engine()->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js")) << code;
    return result;
}

void EngineTest::collectGarbage() {
    engine()->evalString("__jsb_gc__()");
    // Pumping the message loop after the collection lets the work it queued finish before
    // returning.
    engine()->pumpMessageLoop();
}

se::Value EngineTest::global(const char* name) {
    se::Value value;
    engine()->getGlobalObject()->getProperty(name, &value);
    return value;
}

std::string EngineTest::errorsOf(const std::string& code) {
    // Only stderr is returned; a failed eval inside still counts as a test failure.
    return captureOutput([&] { eval(code); }).err;
}

} // namespace keeltest
