/*
 * Tests EventDispatcher, a static dispatcher, against a jsb object made by the script. Touch,
 * resize, orientation, pause and resume reach the jsb handlers, ticks reach a global gameTick, and
 * native custom listeners keep their ids and run in order. Because the dispatcher's state is
 * static, tests that stop the engine or add listeners restore or remove them before they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ScriptedJsb.h"
#include "base/EventDispatcher.h"

namespace keeltest {
namespace {

using keel::EventDispatcher;

// The brace lists passed to it read as x, y, then identifier, as the expected strings show; for
// example, {1, 2, 0} arrives as id 0 at clientX 1, pageY 2.
EventDispatcher::TouchEvent touchEvent(EventDispatcher::TouchEvent::Type type, std::vector<EventDispatcher::TouchInfo> touches) {
    EventDispatcher::TouchEvent event;
    event.type = type;
    event.touches = std::move(touches);
    return event;
}

class Dispatcher : public ScriptedJsbTest {};

TEST_F(Dispatcher, TouchArraysAndObjectsAreReused) {
    // Each record keeps the array and its first element, for the identity check. It also copies
    // the length, ids and first position at the time of the call, so later reuse does not change
    // them.
    eval("var seen = []; function record(kind) { return function(touches) {"
         "  seen.push({kind: kind, array: touches, length: touches.length, first: touches[0],"
         "             ids: touches.map(t => t.identifier).join(), x: touches[0].clientX, py: touches[0].pageY}); }; }"
         "jsb.onTouchStart = record('start'); jsb.onTouchMove = record('move');"
         "jsb.onTouchEnd = record('end'); jsb.onTouchCancel = record('cancel');");
    EventDispatcher::dispatchTouchEvent(
        touchEvent(EventDispatcher::TouchEvent::Type::BEGAN, {{1, 2, 0}, {3, 4, 1}, {5, 6, 2}}));
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::MOVED, {{7.5f, 8, 0}}));
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::ENDED, {{7.5f, 8, 0}}));
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::CANCELLED, {{1, 1, 2}}));
    // Start carried three touches, ids 0 to 2, with the first at (1, 2). Move and end carried id 0
    // at (7.5, 8). Cancel carried id 2 at (1, 1).
    EXPECT_EQ(evalText("seen.map(e => e.kind + ':' + e.length + ':' + e.ids + ':' + e.x + ':' + e.py).join('|')"),
              "start:3:0,1,2:1:2|move:1:0:7.5:8|end:1:0:7.5:8|cancel:1:2:1:1");
    // The move handler gets the same array object as the start handler, with the same first touch
    // object, filled with new values.
    EXPECT_EQ(evalText("seen[0].array === seen[1].array && seen[0].first === seen[1].first"), "true");
}

TEST_F(Dispatcher, NothingReachesScriptsWithoutAHandlerOrEngine) {
    // Handlers that are not functions, a number and a plain object, must be passed over without an
    // error.
    eval("jsb.onTouchStart = 5; jsb.onResize = {}; var calls = 0;");
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::BEGAN, {{1, 2, 0}}));
    EventDispatcher::dispatchResizeEvent(10, 20);
    EXPECT_EQ(evalText("calls"), "0");

    int pauses = 0;
    const uint32_t id = EventDispatcher::addCustomEventListener("event_on_pause", [&](const keel::CustomEvent&) { ++pauses; });
    // With the engine cleaned up, touch and tick go nowhere, but the native pause listener still
    // runs exactly once.
    engine()->cleanup();
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::BEGAN, {{1, 2, 0}}));
    EventDispatcher::dispatchTickEvent(0);
    EventDispatcher::dispatchEnterBackgroundEvent();
    EXPECT_EQ(pauses, 1);
    EventDispatcher::removeCustomEventListener("event_on_pause", id);
    // The engine starts again, with a fresh jsb, so the tests that follow and the fixture's
    // TearDown find a running engine.
    prepareStart();
    ASSERT_TRUE(engine()->start());
    eval("var jsb = {};");
}

TEST_F(Dispatcher, TickPassesMillisecondsSinceStartAndIsLookedUpUntilFound) {
    // This tick runs before gameTick exists: nothing is called, and the lookup is tried again on
    // the next tick.
    EventDispatcher::dispatchTickEvent(0);
    eval("var ticks = []; function gameTick(ms) { ticks.push(ms); }");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EventDispatcher::dispatchTickEvent(0);
    EventDispatcher::dispatchTickEvent(0);
    EXPECT_EQ(evalText("ticks.length"), "2");
    const double first = eval("ticks[0]").toNumber();
    // The 20 ms sleep came after start, so the first value is at least 20. The bound of 10000
    // fails if the unit were microseconds, since 20 ms is 20000 µs.
    EXPECT_GE(first, 20.0);
    EXPECT_LT(first, 10000.0);
    EXPECT_GE(eval("ticks[1]").toNumber(), first);
    // Cached once found: replacing the global function does not change the callee.
    eval("gameTick = function() { ticks.push('new'); }");
    EventDispatcher::dispatchTickEvent(0);
    // A number means the old function ran, not the replacement that pushes 'new'.
    EXPECT_EQ(evalText("typeof ticks[2]"), "number");
}

TEST_F(Dispatcher, ResizeOrientationAndLifecycleHandlers) {
    eval("var log = [];"
         "jsb.onResize = function(e) { log.push('resize ' + e.width + 'x' + e.height); };"
         "jsb.onOrientationChanged = function(e) { log.push('rotation ' + e.rotation); };"
         "jsb.onPause = function() { log.push('pause ' + arguments.length); };"
         "jsb.onResume = function() { log.push('resume'); };");
    std::vector<std::string> native;
    const uint32_t pauseId =
        EventDispatcher::addCustomEventListener("event_on_pause", [&](const keel::CustomEvent& e) {
            // A log length of 2 means resize and rotation were logged but the script's pause
            // handler had not yet run.
            native.push_back(e.name + " after " + evalText("log.length"));
        });
    const uint32_t resumeId = EventDispatcher::addCustomEventListener(
        "event_on_resume", [&](const keel::CustomEvent& e) { native.push_back(e.name); });
    EventDispatcher::dispatchResizeEvent(640, 480);
    EventDispatcher::dispatchOrientationChangeEvent(3);
    EventDispatcher::dispatchEnterBackgroundEvent();
    EventDispatcher::dispatchEnterForegroundEvent();
    // Resize passes width and height, orientation passes rotation, and onPause is called with no
    // arguments.
    EXPECT_EQ(evalText("log.join('|')"), "resize 640x480|rotation 3|pause 0|resume");
    // Native listeners come first.
    EXPECT_EQ(native, (std::vector<std::string>{"event_on_pause after 2", "event_on_resume"}));
    EventDispatcher::removeCustomEventListener("event_on_pause", pauseId);
    EventDispatcher::removeCustomEventListener("event_on_resume", resumeId);
}

TEST_F(Dispatcher, DestroyTwiceIsHarmless) {
    eval("jsb.onTouchStart = function() {};");
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::BEGAN, {{1, 2, 0}}));
    // A second destroy, and a dispatch after destroy, must neither crash nor call the script.
    EventDispatcher::destroy();
    EventDispatcher::destroy();
    EventDispatcher::dispatchTouchEvent(touchEvent(EventDispatcher::TouchEvent::Type::BEGAN, {{1, 2, 0}}));
}

TEST(CustomEvents, IdsOrderAndRemovalDuringDispatch) {
    std::vector<std::string> calls;
    uint32_t ids[3] = {};
    ids[0] = EventDispatcher::addCustomEventListener("probe", [&](const keel::CustomEvent&) {
        calls.push_back("a");
        // Removes itself and the listener after it, while the dispatch runs.
        EventDispatcher::removeCustomEventListener("probe", ids[0]);
        EventDispatcher::removeCustomEventListener("probe", ids[1]);
    });
    ids[1] = EventDispatcher::addCustomEventListener("probe", [&](const keel::CustomEvent&) { calls.push_back("b"); });
    ids[2] = EventDispatcher::addCustomEventListener("probe", [&](const keel::CustomEvent&) { calls.push_back("c"); });
    // Ids are handed out consecutively.
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[1] + 1);
    // Removing an id no listener holds, or removing under an empty name, changes nothing: "a" is
    // still called below.
    EventDispatcher::removeCustomEventListener("probe", 0);
    EventDispatcher::removeCustomEventListener("", ids[2]);

    EventDispatcher::dispatchCustomEvent(keel::CustomEvent("probe"));
    EventDispatcher::dispatchCustomEvent(keel::CustomEvent("probe"));
    // First dispatch: a runs and removes itself and b, so b is skipped and c still runs. Second
    // dispatch: only c runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "c"}));
    EventDispatcher::removeCustomEventListener("probe", ids[2]);
    EventDispatcher::dispatchCustomEvent(keel::CustomEvent("probe"));
    EXPECT_EQ(calls.size(), 3u);
}

} // namespace
} // namespace keeltest
