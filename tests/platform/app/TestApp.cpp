/*
 * Builds the one TestApp shared by all AppTest suites. The first SetUpTestSuite creates it, and a
 * global gtest environment destroys it and its temporary data folder at program end. Before each
 * test, SetUp restarts the scripts and stops the display link, so tests run frames themselves with
 * runFrames or frameUntil. The helpers for evaluating script flush and capture stdout and stderr
 * around evalString. rootsOf reads how many roots native code holds on a script object.
 */
#include "TestApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keeltest {

TestApp* AppTest::app = nullptr;

namespace {

// The scripts' data folder (local storage, the writable path): one of this
// program's own, not the user's.
std::string s_dataDir;
// The global property restartWithPresetObject fills.
std::string s_presetName;

} // namespace

// Only the first suite builds the app; later suites find it already set.
void AppTest::SetUpTestSuite() {
    if (app == nullptr) {
        // mkdtemp replaces the six X's with a unique suffix. If it fails, the documents path is
        // left unchanged and no folder is removed at the end.
        char pattern[] = "/tmp/keel-app-data-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            s_dataDir = pattern;
            keel::FileUtilsLinux::setDocumentsPath(s_dataDir);
        }
        // The scale must be set before the app is built: 200x100 at scale 2 shows up in script as
        // 100x50 points.
        keel::LinuxAppConfig::current().contentScale = 2;
        app = new TestApp(200, 100);
    }
}

void AppTest::TearDownTestSuite() {
    // The application stays for the other suites of this program.
}

namespace {

// Ends the application, and V8 with it, when the whole program is done.
class AppEnvironment : public testing::Environment {
public:
    void TearDown() override {
        delete AppTest::app;
        AppTest::app = nullptr;
        if (!s_dataDir.empty()) {
            std::error_code ignored;
            // The error_code form keeps a failed removal from throwing at program end.
            std::filesystem::remove_all(s_dataDir, ignored);
        }
    }
};

// Registered during static initialization, so gtest owns the environment and runs its TearDown
// after all tests.
testing::Environment* const kAppEnvironment = testing::AddGlobalTestEnvironment(new AppEnvironment());

} // namespace

void AppTest::SetUp() {
    // A view that failed to set up stops the test here, with the view's own message.
    ASSERT_TRUE(app->getView()->getFailure().empty()) << app->getView()->getFailure();
    restartAndWait();
}

void AppTest::restartAndWait() {
    const int before = app->launches;
    app->restart();
    // At most 10 turns of the run loop are allowed for the restart to reach
    // applicationDidFinishLaunching.
    for (int turn = 0; turn < 10 && app->launches == before; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    ASSERT_EQ(app->launches, before + 1);
    // The display link is stopped so no frame runs unless a test asks for it.
    app->getMainLoop()->stopMainLoop();
}

bool AppTest::restartWithPresetObject(const char* name) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->cleanup();
    // The register callback is a lambda without captures, so it reads the name from this static.
    s_presetName = name;
    engine->addRegisterCallback([](se::Object* global) {
        se::HandleObject preset(se::Object::createPlainObject());
        preset->setProperty("mine", se::Value(7));
        return global->setProperty(s_presetName.c_str(), se::Value(preset.get()));
    });
    jsb_register_all_modules();
    return engine->start();
}

se::Value AppTest::eval(const std::string& code) {
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &result);
    return result;
}

AppTest::Call AppTest::call(const std::string& code) {
    Call c;
    // Flushing before the capture keeps earlier buffered output out of the result; flushing after
    // it makes sure the code's own output is caught.
    fflush(stderr);
    testing::internal::CaptureStderr();
    c.result = eval(code);
    fflush(stderr);
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

AppTest::Call AppTest::callWithOutput(const std::string& code) {
    Call c;
    fflush(stdout);
    fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.result = eval(code);
    fflush(stdout);
    fflush(stderr);
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

std::string AppTest::stderrOf(const std::string& code, se::Value* result) {
    Call c = call(code);
    if (result != nullptr) {
        *result = c.result;
    }
    return c.err;
}

void AppTest::runFrames(int count) {
    for (int frame = 0; frame < count; ++frame) {
        loop()->doCaller();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool AppTest::frameUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        runFrames(1);
    }
    return true;
}

bool AppTest::frameUntil(const std::string& condition, std::chrono::milliseconds limit) {
    return frameUntil([&condition] { return eval(condition).toBoolean(); }, limit);
}

bool AppTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The reference taken here keeps the object alive while the evaluation's value, which also roots
// it, is cleared before counting.
uint32_t AppTest::rootsOf(const std::string& expression) {
    se::Value value = eval(expression);
    se::Object* object = value.toObject();
    object->incRef();
    value.setUndefined();
    const uint32_t roots = object->getRootCount();
    object->decRef();
    return roots;
}

} // namespace keeltest
