#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestBindings.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxAppConfig.h"
#include "platform/linux/MainLoop.h"
#include "platform/linux/RunLoop.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

namespace keeltest {
namespace {

// Starts the scripts the way the app shell does, with a script of the test's.
class TestApp : public keel::Application {
public:
    TestApp(int width, int height) : Application("Keel Test", width, height) {}

    bool applicationDidFinishLaunching() override {
        ++launches;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addBeforeInitHook([] { JSBClassType::init(); });
        engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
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

class FrameLoop : public testing::Test {
protected:
    static void SetUpTestSuite() {
        keel::LinuxAppConfig::current().contentScale = 2;
        app = new TestApp(200, 100);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(app->getView()->getFailure().empty()) << app->getView()->getFailure();
        restartAndWait();
        // The tests run the frames themselves.
        loop()->stopMainLoop();
        eval("ticks = 0;");
    }

    // Restarts the scripts and turns the loop until the start has happened.
    static void restartAndWait() {
        const int before = app->launches;
        app->restart();
        for (int turn = 0; turn < 10 && app->launches == before; ++turn) {
            keel::RunLoop::main().runOnce();
        }
        ASSERT_EQ(app->launches, before + 1);
    }
    static se::Value eval(const char* code) {
        se::Value result;
        se::ScriptEngine::getInstance()->evalString(code, -1, &result);
        return result;
    }
    static keel::MainLoop* loop() { return app->getMainLoop(); }

    static TestApp* app;
};

TestApp* FrameLoop::app = nullptr;

TEST_F(FrameLoop, ApplicationWiresTheViewSchedulerAndSizes) {
    EXPECT_EQ(keel::Application::getInstance(), app);
    EXPECT_EQ(app->getViewSize().x, 200);
    EXPECT_EQ(app->getContentScaleFactor(), 2);
    EXPECT_EQ(app->getView()->getDrawableWidth(), 200);
    EXPECT_EQ(app->getMainFBO(), static_cast<int>(app->getView()->getDefaultFramebuffer()));
    EXPECT_NE(keel::Application::getScheduler(), nullptr);
    // Published in points at every start.
    EXPECT_EQ(eval("window.innerWidth + 'x' + window.innerHeight").toString(), "100x50");
}

TEST_F(FrameLoop, FirstStartWaitsForTheViewWithoutRepeatingItsWork) {
    // A view that has not been laid out yet.
    std::unique_ptr<KLEAGLView> fresh(
        KLEAGLView::viewWithFrame(50, 50, KLEAGLView::ColorFormat::RGB565, 0, false, nullptr, false, 0, 1));
    app->getView()->makeCurrent();
    const int before = app->launches;
    loop()->firstStart(fresh.get());
    for (int turn = 0; turn < 5; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    EXPECT_EQ(app->launches, before);
    fresh->layoutSubviews();
    app->getView()->makeCurrent();
    for (int turn = 0; turn < 5; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    EXPECT_EQ(app->launches, before + 1);
}

TEST_F(FrameLoop, FramesTickTheScriptsAndStepBetweenFrameStarts) {
    // The display link ran the first frame after the restart: it stepped 0.
    EXPECT_GE(loop()->getActiveFrameCount(), 1u);
    EXPECT_EQ(loop()->getLastStep(), 0.0f);

    std::vector<float> fired;
    int target = 0;
    keel::Application::getScheduler()->schedule([&](float dt) { fired.push_back(dt); }, &target, 0, false, "steps");
    loop()->doCaller();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop()->doCaller();
    const float betweenStarts = loop()->getLastStep();
    EXPECT_GE(betweenStarts, 0.029f);
    loop()->appDidBecomeInactive();
    loop()->doCaller();
    loop()->appDidBecomeActive();
    loop()->doCaller();
    EXPECT_EQ(loop()->getLastStep(), 0.0f);
    // The timer's first update only starts its clock; then it gets each step.
    EXPECT_EQ(fired, (std::vector<float>{betweenStarts, 0.0f}));
    EXPECT_EQ(eval("ticks").toInt32(), 3);
    keel::Application::getScheduler()->unscheduleAllForTarget(&target);
}

TEST_F(FrameLoop, InactiveFramesRunNoTimersOrQueuedWork) {
    int ran = 0;
    loop()->appDidBecomeInactive();
    keel::Application::getScheduler()->performFunctionInKeelThread([&] { ++ran; });
    loop()->doCaller();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(eval("ticks").toInt32(), 0);
    loop()->appDidBecomeActive();
    loop()->doCaller();
    EXPECT_EQ(ran, 1);
}

TEST_F(FrameLoop, RestartDropsQueuedWorkAndScriptState) {
    int ran = 0;
    eval("var survivor = 1;");
    keel::Application::getScheduler()->performFunctionInKeelThread([&] { ++ran; });
    restartAndWait();
    loop()->doCaller();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(eval("typeof survivor").toString(), "undefined");
}

TEST_F(FrameLoop, FrameRateChangeRestartsTheLink) {
    loop()->setPreferredFPS(30);
    EXPECT_EQ(loop()->getPreferredFPS(), 30);
    EXPECT_TRUE(keel::RunLoop::main().isDisplayLinkRunning());
    loop()->setPreferredFPS(60);
}

TEST_F(FrameLoop, PresentedFrameIsReadable) {
    app->startScript = "function gameTick() { }";
    restartAndWait();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    loop()->doCaller();
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(app->getView()->readPixels(&rgba, &width, &height));
    EXPECT_EQ(rgba[2], 255);
    app->startScript = "var ticks = 0; function gameTick() { ++ticks; }";
}

// Last: it ends the run loop.
TEST_F(FrameLoop, CloseEndsTheLoopAfterTheFrame) {
    app->startScript = "var after = 0; function gameTick() { close(); after = 1; }";
    se::ScriptEngine::getInstance()->getGlobalObject()->defineFunction(
        "close", [](const v8::FunctionCallbackInfo<v8::Value>&) { keel::Application::getInstance()->end(); });
    restartAndWait();
    se::ScriptEngine::getInstance()->getGlobalObject()->defineFunction(
        "close", [](const v8::FunctionCallbackInfo<v8::Value>&) { keel::Application::getInstance()->end(); });
    EXPECT_EQ(keel::RunLoop::main().run(), 0);
    EXPECT_EQ(eval("after").toInt32(), 1);

    // A view nothing can be drawn into ends start-up with a reason and status 1.
    std::unique_ptr<KLEAGLView> broken(
        KLEAGLView::viewWithFrame(8, 8, KLEAGLView::ColorFormat::RGB565, GL_RGBA4, false, nullptr, false, 0, 1));
    broken->layoutSubviews();
    testing::internal::CaptureStderr();
    loop()->firstStart(broken.get());
    const std::string reason = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason.rfind("keel: cannot start: Failed to make complete framebuffer object 0x", 0), 0u) << reason;
    EXPECT_EQ(keel::RunLoop::main().run(), 1);
}

} // namespace
} // namespace keeltest
