/*
 * Tests KLEAGLView on a real GL context. It covers building the framebuffer in layout, clearing
 * and reading pixels back after a present, readiness in the background and after a failed layout,
 * and clamping sizes to what GL can draw. It also checks set-up on a background thread that then
 * hands the context to the caller, and mapping native touch handles to small script ids. The touch
 * tests send events through the view to the script handlers of a ScriptedJsbTest fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedJsb.h"
#include "platform/linux/KLEAGLView.h"

namespace keeltest {
namespace {

constexpr GLenum kDepth24Stencil8 = 0x88F0;

// The drawable size is the point size times scale: 32 x 16 at scale 2 gives 64 x 32.
std::unique_ptr<KLEAGLView> makeView(float width, float height, GLenum depth, bool multisampling = false,
                                     float scale = 1) {
    return std::unique_ptr<KLEAGLView>(KLEAGLView::viewWithFrame(
        width, height, KLEAGLView::ColorFormat::RGBA8, depth, false, nullptr, multisampling, 4, scale));
}

void expectPixel(const std::vector<uint8_t>& rgba, int width, int x, int y, std::vector<uint8_t> expected) {
    // Rows are packed at 4 bytes per pixel; for example, (3, 2) in width 64 starts at (2 * 64 + 3)
    // * 4 = 524.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + static_cast<long>(at), rgba.begin() + static_cast<long>(at) + 4),
              expected)
        << x << "," << y;
}

TEST(GLView, ClearsAndReadsBackAfterPresent) {
    for (bool multisampling : {false, true}) {
        std::unique_ptr<KLEAGLView> view = makeView(32, 16, kDepth24Stencil8, multisampling, 2);
        ASSERT_TRUE(view->getFailure().empty()) << view->getFailure();
        // The framebuffer is built only by layoutSubviews, so the view is not ready before it.
        EXPECT_FALSE(view->isReady());
        view->layoutSubviews();
        ASSERT_TRUE(view->isReady());
        EXPECT_EQ(view->getDrawableWidth(), 64);
        EXPECT_EQ(view->getDrawableHeight(), 32);

        glViewport(0, 0, 64, 32);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The top half green, to check the row order of the readback.
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, so rows 16 to 31 are the top half. Expecting green at
        // (3, 2) and red at (60, 30) checks that the readback returns the top row first.
        glScissor(0, 16, 64, 16);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // The readback is taken after the present, from what was shown.
        view->swapBuffers();

        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(view->readPixels(&rgba, &width, &height));
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 32);
        expectPixel(rgba, width, 3, 2, {0, 255, 0, 255});
        expectPixel(rgba, width, 60, 30, {255, 0, 0, 255});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(GLView, NotReadyWhileInBackgroundAndAfterAFailedLayout) {
    std::unique_ptr<KLEAGLView> view = makeView(8, 8, 0);
    // A layout while in the background leaves the view not ready. Laying out again in the
    // foreground makes it ready.
    view->setInBackground(true);
    view->layoutSubviews();
    EXPECT_FALSE(view->isReady());
    view->setInBackground(false);
    view->layoutSubviews();
    EXPECT_TRUE(view->isReady());

    // A colour format as depth storage: the framebuffer cannot be complete.
    std::unique_ptr<KLEAGLView> broken = makeView(8, 8, GL_RGBA4);
    broken->layoutSubviews();
    EXPECT_FALSE(broken->isReady());
    // The failure text must start with this prefix, which a hex status follows.
    EXPECT_EQ(broken->getFailure().rfind("Failed to make complete framebuffer object 0x", 0), 0u)
        << broken->getFailure();
}

TEST(GLView, SizesBeyondWhatGLDrawsAreTakenAsTheNearestItDraws) {
    std::unique_ptr<KLEAGLView> view = makeView(8, 8, kDepth24Stencil8, false, 2);
    view->layoutSubviews();
    ASSERT_TRUE(view->isReady());
    GLint renderbufferLimit = 0;
    GLint viewportLimits[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimits);
    // The largest side is bounded by both the renderbuffer limit and the viewport limit.
    const int widest = std::min(renderbufferLimit, viewportLimits[0]);
    const int tallest = std::min(renderbufferLimit, viewportLimits[1]);
    // Sizes in points at content scale 2; one side huge at a time, so the
    // test allocates little.
    const struct {
        float width;
        float height;
        int drawableWidth;
        int drawableHeight;
    } cases[] = {
        {0, 0, 1, 1},
        {-5, 0.1f, 1, 1},
        {1e9f, 3, widest, 6},
        {4, 16384, 8, tallest},
        {100, 50, 200, 100},
    };
    for (const auto& each : cases) {
        view->setFrameSize(each.width, each.height);
        view->layoutSubviews();
        const std::string name = std::to_string(each.width) + " x " + std::to_string(each.height);
        EXPECT_TRUE(view->getFailure().empty()) << name << ": " << view->getFailure();
        EXPECT_EQ(view->getDrawableWidth(), each.drawableWidth) << name;
        EXPECT_EQ(view->getDrawableHeight(), each.drawableHeight) << name;
        // What the scripts are told is what is drawn.
        EXPECT_EQ(static_cast<int>(view->getWidth() * 2), each.drawableWidth) << name;
        EXPECT_EQ(static_cast<int>(view->getHeight() * 2), each.drawableHeight) << name;
        glClear(GL_COLOR_BUFFER_BIT);
        view->swapBuffers();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
    }
}

// withContext, if given, runs on the set-up thread while the new context is current there.
std::unique_ptr<KLEAGLView> makeViewInBackground(GLenum depth, std::function<void()> withContext = nullptr) {
    return std::unique_ptr<KLEAGLView>(KLEAGLView::viewWithFrameInBackground(
        32, 16, KLEAGLView::ColorFormat::RGBA8, depth, false, nullptr, false, 0, 2, std::move(withContext)));
}

TEST(GLView, SetUpInBackgroundLaysOutAndHandsTheContextOver) {
    std::thread::id setUpThread;
    GLint boundFramebuffer = 0;
    bool hadContext = false;
    std::unique_ptr<KLEAGLView> view = makeViewInBackground(kDepth24Stencil8, [&] {
        setUpThread = std::this_thread::get_id();
        hadContext = glGetString(GL_VERSION) != nullptr;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    });
    // It lays itself out: nothing for the caller's loop to do meanwhile.
    EXPECT_TRUE(view->isSettingUp());
    // The view is still setting up, yet needsLayout is false, because the set-up lays the view out
    // itself.
    EXPECT_FALSE(view->needsLayout());

    // The first question waits for the set-up.
    ASSERT_TRUE(view->getFailure().empty()) << view->getFailure();
    EXPECT_FALSE(view->isSettingUp());
    EXPECT_TRUE(view->isReady());
    EXPECT_NE(setUpThread, std::this_thread::get_id());
    EXPECT_TRUE(hadContext);
    // The framebuffer was built and bound before withContext ran.
    EXPECT_EQ(static_cast<GLuint>(boundFramebuffer), view->getDefaultFramebuffer());
    EXPECT_EQ(view->getDrawableWidth(), 64);
    EXPECT_EQ(view->getDrawableHeight(), 32);

    // The context is this thread's now: it draws and reads back.
    EXPECT_TRUE(view->isCurrentContext());
    glViewport(0, 0, 64, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view->swapBuffers();
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(view->readPixels(&rgba, &width, &height));
    expectPixel(rgba, width, 10, 10, {0, 0, 255, 255});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLView, BackgroundSetUpFailureIsToldByTheThreadThatWaits) {
    bool ranWithContext = false;
    // Stdout is captured to check that the failure is not also printed.
    testing::internal::CaptureStdout();
    // A colour format as depth storage: the framebuffer cannot be complete.
    std::unique_ptr<KLEAGLView> broken = makeViewInBackground(GL_RGBA4, [&] { ranWithContext = true; });
    // finishSetUp waits for the background thread. withContext still ran even though the
    // framebuffer failed.
    broken->finishSetUp();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ranWithContext);
    EXPECT_FALSE(broken->isReady());
    EXPECT_EQ(broken->getFailure().rfind("Failed to make complete framebuffer object 0x", 0), 0u)
        << broken->getFailure();
    // Not logged: the start that reads it ends with it as its reason.
    EXPECT_EQ(logged, "");
}

// Destroying a view while its background set-up may still be running must return, with and without
// a depth buffer.
TEST(GLView, ViewStillSettingUpCanGo) {
    for (GLenum depth : {GLenum{0}, kDepth24Stencil8}) {
        std::unique_ptr<KLEAGLView> view = makeViewInBackground(depth);
        view.reset();
    }
}

class Touches : public ScriptedJsbTest {
protected:
    void SetUp() override {
        ScriptedJsbTest::SetUp();
        view = makeView(100, 100, 0);
        eval("var events = []; function record(kind) { return function(t) {"
             "  events.push(kind + ' ' + t.map(x => x.identifier + '@' + x.clientX + ',' + x.clientY).join(' ')); }; }"
             "jsb.onTouchStart = record('start'); jsb.onTouchMove = record('move');"
             "jsb.onTouchEnd = record('end'); jsb.onTouchCancel = record('cancel');");
    }
    // Returns the events recorded so far and clears them, so each check sees only the latest
    // calls.
    std::string events() {
        std::string text = evalText("events.join('|')");
        eval("events = [];");
        return text;
    }
    std::unique_ptr<KLEAGLView> view;
};

TEST_F(Touches, LowestFreeIdIsReused) {
    // Handles 101 and 102 get ids 0 and 1. Ending 101 frees 0, so 103 gets 0. The unknown handle
    // 999 is left out of the move.
    view->touchesBegan({{101, 1, 2}, {102, 3, 4}});
    view->touchesEnded({{101, 1, 2}});
    view->touchesBegan({{103, 5, 6}});
    view->touchesMoved({{102, 7, 8}, {103, 9, 9}, {999, 0, 0}});
    view->touchesCancelled({{102, 7, 8}, {103, 9, 9}});
    EXPECT_EQ(events(), "start 0@1,2 1@3,4|end 0@1,2|start 0@5,6|move 1@7,8 0@9,9|cancel 1@7,8 0@9,9");
}

TEST_F(Touches, AnEleventhTouchDropsTheEventAndFreesItsIds) {
    // Handle 1 takes id 0. The next event brings the touch count to eleven, and that whole event
    // is dropped.
    view->touchesBegan({{1, 0, 0}});
    std::vector<KLTouch> crowd;
    for (uintptr_t i = 0; i < 10; ++i) {
        crowd.push_back({100 + i, static_cast<float>(i), 0});
    }
    view->touchesBegan(crowd);
    EXPECT_EQ(events(), "start 0@0,0");
    // The ten touches of the dropped event hold no ids: their moves are not reported.
    view->touchesMoved({{100, 1, 1}, {1, 2, 2}});
    EXPECT_EQ(events(), "move 0@2,2");
    // Id 0 is still held by handle 1, so the new touch gets id 1.
    view->touchesBegan({{200, 3, 3}});
    EXPECT_EQ(events(), "start 1@3,3");
}

TEST_F(Touches, PreventedTouchesCallTheHandlerInstead) {
    int prevented = 0;
    view->touchesBegan({{1, 0, 0}});
    view->setPreventedTouchHandler([&] { ++prevented; });
    view->setPreventTouchEvent(true);
    // With prevention on, a new touch calls the handler instead of the script. The move of touch
    // 1, which began before, is still reported.
    view->touchesBegan({{2, 5, 5}});
    view->touchesMoved({{1, 1, 1}});
    EXPECT_EQ(prevented, 1);
    EXPECT_EQ(events(), "start 0@0,0|move 0@1,1");
}

} // namespace
} // namespace keeltest
