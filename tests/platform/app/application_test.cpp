/*
 * Tests the frame loop of the shared AppTest application: how the view, scheduler and sizes are
 * wired, when the first start launches, how frames step time and tick gameTick, inactive frames,
 * restarts, frame-rate changes, reading back a presented frame, collections during cleanup, and
 * failed start-ups. Since every test shares the app, tests that change startScript or the frame
 * rate set them back afterwards. The final test runs the run loop to its end, so it has to stay
 * last.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestApp.h"
#include "base/Scheduler.h"
#include "platform/linux/KLEAGLView.h"

namespace keeltest {
namespace {

class FrameLoop : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The restart's first display-link frame may already have ticked, so ticks is reset and
        // counts only this test's frames.
        eval("ticks = 0;");
    }
};

TEST_F(FrameLoop, ApplicationWiresTheViewSchedulerAndSizes) {
    EXPECT_EQ(keel::Application::getInstance(), app);
    // The size is 200 in pixels; script sees it in points, halved by the scale of 2.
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
    // The app's view is made current again before any loop turn, after the new view was made.
    app->getView()->makeCurrent();
    const int before = app->launches;
    loop()->firstStart(fresh.get());
    for (int turn = 0; turn < 5; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    // The view has no layout yet, so the start waits and launches nothing.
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
    // Frames in order: this one starts the timer's clock, the next steps about 30 ms, the inactive
    // one runs nothing, and the last steps 0. That makes ticks 3: the inactive frame does not
    // tick.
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
    // Work queued during an inactive frame waits, then runs at the first active frame.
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
    // The restart drops both the queued function and the global defined before it.
    restartAndWait();
    loop()->doCaller();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(eval("typeof survivor").toString(), "undefined");
}

TEST_F(FrameLoop, FrameRateChangeRestartsTheLink) {
    loop()->setPreferredFPS(30);
    EXPECT_EQ(loop()->getPreferredFPS(), 30);
    EXPECT_TRUE(keel::RunLoop::main().isDisplayLinkRunning());
    // Set back to 60 for the tests that follow.
    loop()->setPreferredFPS(60);
}

TEST_F(FrameLoop, RateZeroMeansTheDefaultAndNegativeRatesAreRefused) {
    eval("jsb.setPreferredFramesPerSecond(30)");
    // A rate of 0 selects kDefaultFPS and restarts the link.
    eval("jsb.setPreferredFramesPerSecond(0)");
    EXPECT_EQ(loop()->getPreferredFPS(), keel::MainLoop::kDefaultFPS);
    ASSERT_TRUE(keel::RunLoop::main().isDisplayLinkRunning());
    // A restarted link is due at once.
    keel::RunLoop::main().runOnce();
    EXPECT_EQ(eval("ticks").toInt32(), 1);

    eval("jsb.setPreferredFramesPerSecond(30)");
    // Each negative rate, down to INT32_MIN, prints its refusal and leaves the rate at 30 with the
    // link running.
    for (int rate : {-5, -1, INT32_MIN}) {
        testing::internal::CaptureStdout();
        eval("jsb.setPreferredFramesPerSecond(" + std::to_string(rate) + ")");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "setPreferredFramesPerSecond: " + std::to_string(rate) + " is not a frame rate; the rate stays 30\n");
        EXPECT_EQ(loop()->getPreferredFPS(), 30);
        EXPECT_TRUE(keel::RunLoop::main().isDisplayLinkRunning());
    }
    // The default rate is restored and the loop stopped, so later tests still drive frames
    // themselves.
    loop()->setPreferredFPS(keel::MainLoop::kDefaultFPS);
    loop()->stopMainLoop();
}

TEST_F(FrameLoop, PresentedFrameIsReadable) {
    // A gameTick that does nothing keeps script work out of the presented frame.
    app->startScript = "function gameTick() { }";
    restartAndWait();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    loop()->doCaller();
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(app->getView()->readPixels(&rgba, &width, &height));
    // Index 2 is the blue byte of the first pixel, which the clear set to full.
    EXPECT_EQ(rgba[2], 255);
    app->startScript = "var ticks = 0; function gameTick() { ++ticks; }";
}

// A normal end's cleanup collects where the engine's hooks say (twice,
// before the teardown), and nowhere else.
TEST_F(FrameLoop, CleanupCollectsOnlyInTheModuleHook) {
    // V8 takes a function pointer with no captures, so the count lives in a static and is reset on
    // each run.
    static int fullCollections = 0;
    fullCollections = 0;
    se::ScriptEngine::getInstance()->_getIsolate()->AddGCPrologueCallback(
        [](v8::Isolate*, v8::GCType, v8::GCCallbackFlags) { ++fullCollections; }, v8::kGCTypeMarkSweepCompact);
    // Leaves plenty of script objects, and one with a GL buffer behind it, for cleanup to collect.
    eval("var kept = []; for (var i = 0; i < 1000; ++i) { kept.push({i: i}); } var gl = __gl.createBuffer();");
    testing::internal::CaptureStdout();
    se::ScriptEngine::getInstance()->cleanup();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fullCollections, 2) << out;
}

// A view set up in the background: the first start brings V8 up and
// registers the modules meanwhile, and waits for the view after them. One
// nothing can be drawn into then ends start-up with the reason and status 1,
// before any script runs.
TEST_F(FrameLoop, FirstStartBringsV8UpWhileTheViewIsSetUp) {
    // A first start: no scripts to clean up.
    se::ScriptEngine::getInstance()->cleanup();
    // An RGBA4 view set up in the background cannot give a complete framebuffer.
    std::unique_ptr<KLEAGLView> broken(KLEAGLView::viewWithFrameInBackground(
        8, 8, KLEAGLView::ColorFormat::RGB565, GL_RGBA4, false, nullptr, false, 0, 1, nullptr));
    const int before = app->launches;
    app->startScript = "var startScriptRan = true;";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loop()->firstStart(broken.get());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string reason = testing::internal::GetCapturedStderr();

    // The launch count still rises and the modules are registered, since jsb is an object, but the
    // start script never ran.
    EXPECT_EQ(app->launches, before + 1);
    EXPECT_NE(out.find("Initializing V8, version: "), std::string::npos) << out;
    // The reason is given once, by the start's line.
    EXPECT_EQ(out.find("Failed to make complete framebuffer object"), std::string::npos) << out;
    // rfind with position 0 only checks that the text starts with this prefix.
    EXPECT_EQ(reason.rfind("keel: cannot start: Failed to make complete framebuffer object 0x", 0), 0u) << reason;
    EXPECT_EQ(eval("typeof jsb + ' ' + typeof startScriptRan").toString(), "object undefined");
    EXPECT_FALSE(keel::RunLoop::main().isDisplayLinkRunning());
    // With the link stopped, run returns at once, with status 1.
    EXPECT_EQ(keel::RunLoop::main().run(), 1);

    // The broken view is freed and the app's view made current again for anything that runs after
    // this test.
    broken.reset();
    app->getView()->makeCurrent();
    app->startScript = "var ticks = 0; function gameTick() { ++ticks; }";
}

// Last: it ends the run loop.
TEST_F(FrameLoop, CloseEndsTheLoopAfterTheFrame) {
    // close() inside gameTick still lets the rest of the tick run, as after == 1 shows, and run
    // then returns 0.
    app->startScript = "var after = 0; function gameTick() { close(); after = 1; }";
    restartAndWait();
    loop()->startMainLoop();
    EXPECT_EQ(keel::RunLoop::main().run(), 0);
    EXPECT_EQ(eval("after").toInt32(), 1);
    app->startScript = "var ticks = 0; function gameTick() { ++ticks; }";

    // A view nothing can be drawn into ends start-up with a reason and status 1.
    std::unique_ptr<KLEAGLView> broken(
        KLEAGLView::viewWithFrame(8, 8, KLEAGLView::ColorFormat::RGB565, GL_RGBA4, false, nullptr, false, 0, 1));
    // The view is laid out before the start, so the start fails right away, within the capture.
    broken->layoutSubviews();
    testing::internal::CaptureStderr();
    loop()->firstStart(broken.get());
    const std::string reason = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason.rfind("keel: cannot start: Failed to make complete framebuffer object 0x", 0), 0u) << reason;
    EXPECT_EQ(keel::RunLoop::main().run(), 1);
}

} // namespace
} // namespace keeltest
