#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "platform/linux/StopWatchdog.h"

namespace keeltest {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kNeverInThisTest = std::chrono::hours(1);
constexpr std::chrono::milliseconds kShortGrace = 10ms;

// Ends a script the watchdog failed to end, so a broken watchdog fails the
// test instead of hanging it.
class Rescue {
public:
    explicit Rescue(v8::Isolate* isolate, std::chrono::milliseconds after = 60s)
        : _thread([this, isolate, after] {
              std::unique_lock<std::mutex> lock(_mutex);
              if (!_done.wait_for(lock, after, [this] { return _cancelled; })) {
                  _rescued = true;
                  isolate->TerminateExecution();
              }
          }) {}
    ~Rescue() { finish(); }

    // True when the rescue had to end the script.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _cancelled = true;
        }
        _done.notify_all();
        if (_thread.joinable()) {
            _thread.join();
        }
        return _rescued;
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _cancelled = false;
    bool _rescued = false;
    std::thread _thread;
};

// How often a line is in a text.
int countLines(const std::string& text, const std::string& line) {
    int count = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    }
    return count;
}

using Clock = keel::StopWatchdog::Clock;

// What the watchdog's thread notes, in order, for the test to wait for.
template <typename Note>
class Notes {
public:
    // The number of notes, this one included.
    size_t add(Note note) {
        std::lock_guard<std::mutex> lock(_mutex);
        _notes.push_back(std::move(note));
        _added.notify_all();
        return _notes.size();
    }
    // The first note, once there is one (`none` after a minute without).
    Note first(Note none) {
        std::unique_lock<std::mutex> lock(_mutex);
        _added.wait_for(lock, 60s, [this] { return !_notes.empty(); });
        return _notes.empty() ? none : _notes.front();
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _notes.size();
    }

private:
    std::mutex _mutex;
    std::condition_variable _added;
    std::vector<Note> _notes;
};

// The main thread's waits on the display, as the watchdog asks after them:
// the breaker notes each time it is asked to break one.
class DisplayWait {
public:
    // A wait held from now on (a round trip to a server another program has
    // grabbed), broken by the first ask; it does not return before the test
    // ends.
    void begin() {
        std::lock_guard<std::mutex> lock(_mutex);
        _since = Clock::now();
    }
    // Each look finds a wait that began just now: a script makes an X
    // request at every turn of its loop.
    void shortWaitsOneAfterTheOther() {
        std::lock_guard<std::mutex> lock(_mutex);
        _shortWaits = true;
    }

    keel::StopWatchdog::WaitBreaker breaker() {
        return {[this] {
                    std::lock_guard<std::mutex> lock(_mutex);
                    return _shortWaits ? Clock::now() : _since;
                },
                [this](Clock::time_point since, const std::string& why) {
                    {
                        std::lock_guard<std::mutex> lock(_mutex);
                        EXPECT_FALSE(_shortWaits) << "a short wait was broken";
                        EXPECT_EQ(since, _since);
                    }
                    return _reasons.add(why) == 1;
                }};
    }
    // The first reason the watchdog gave, once it asked (empty after a
    // minute without).
    std::string firstReason() { return _reasons.first(std::string()); }
    size_t timesAsked() { return _reasons.count(); }

private:
    std::mutex _mutex;
    Clock::time_point _since;
    bool _shortWaits = false;
    Notes<std::string> _reasons;
};

class StopWatchdogTest : public EngineTest {
protected:
    v8::Isolate* isolate() { return engine()->_getIsolate(); }

    // Runs a script that never returns; true when something ended it.
    bool runStuckScript() {
        Rescue rescue(isolate());
        const bool finished = engine()->evalString("for (;;) {}");
        EXPECT_FALSE(rescue.finish()) << "the watchdog did not end the script";
        return !finished;
    }
};

TEST_F(StopWatchdogTest, SecondRequestEndsAStuckScriptAtOnce) {
    keel::StopWatchdog watchdog(kNeverInThisTest);
    watchdog.setIsolate(isolate());
    watchdog.start();
    const CapturedOutput output = captureOutput([&] {
        watchdog.request(SIGINT);
        std::thread second([&] { watchdog.request(SIGINT); });
        EXPECT_TRUE(runStuckScript());
        second.join();
    });
    EXPECT_TRUE(watchdog.hasInterrupted());
    EXPECT_EQ(watchdog.stopSignal(), SIGINT);
    EXPECT_EQ(countLines(output.err, "keel: the script is stopped: a second stop request came before the loop answered"),
              1)
        << output.err;
    // The teardown that follows can run scripts again.
    watchdog.stop();
    EXPECT_EQ(eval("6 * 7").toInt32(), 42);
}

TEST_F(StopWatchdogTest, UnansweredRequestEndsStuckScriptsUntilTheLoopAnswers) {
    keel::StopWatchdog watchdog(kShortGrace);
    watchdog.start();
    const CapturedOutput output = captureOutput([&] {
        // Scripts that start after the grace period are ended as well.
        watchdog.request(SIGTERM);
        watchdog.setIsolate(isolate());
        EXPECT_TRUE(runStuckScript());
        // One frame may run more than one stuck callback.
        EXPECT_TRUE(runStuckScript());
    });
    // Told once.
    EXPECT_EQ(countLines(output.err, "keel: the script is stopped: the loop did not answer the stop request within 0.01 s"),
              1)
        << output.err;
    watchdog.acknowledge();
    watchdog.stop();
    EXPECT_TRUE(watchdog.hasInterrupted());
    EXPECT_EQ(watchdog.stopSignal(), SIGTERM);
    EXPECT_EQ(eval("6 * 7").toInt32(), 42);
}

TEST_F(StopWatchdogTest, AnsweredRequestEndsNothing) {
    keel::StopWatchdog watchdog(kNeverInThisTest);
    watchdog.setIsolate(isolate());
    watchdog.start();
    watchdog.request(SIGTERM);
    watchdog.acknowledge();
    // Requests during the teardown: the app is ending already.
    watchdog.request(SIGTERM);
    watchdog.request(SIGINT);
    // Stopping handles every request made before it.
    watchdog.stop();
    EXPECT_FALSE(watchdog.hasInterrupted());
    EXPECT_EQ(eval("6 * 7").toInt32(), 42);
}

bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// With no thread to watch on (the process has none left), start says so and
// nothing aborts: requests are recorded for the loop to take at its next
// turn, and neither a script nor a wait is ever cut short.
TEST_F(StopWatchdogTest, WithNoThreadRequestsAreLeftToTheLoop) {
    keel::StopWatchdog watchdog(kShortGrace, startNoThread);
    watchdog.setIsolate(isolate());
    DisplayWait wait;
    wait.begin();
    watchdog.setWaitBreaker(wait.breaker());
    EXPECT_FALSE(watchdog.start());
    watchdog.request(SIGTERM);
    watchdog.request(SIGINT);
    EXPECT_EQ(watchdog.stopSignal(), SIGINT);
    EXPECT_EQ(eval("6 * 7").toInt32(), 42);
    watchdog.acknowledge();
    watchdog.stop();
    watchdog.end();
    EXPECT_FALSE(watchdog.hasInterrupted());
    EXPECT_EQ(wait.timesAsked(), 0u);
}

TEST_F(StopWatchdogTest, WithdrawnIsolateIsLeftAlone) {
    keel::StopWatchdog watchdog(kNeverInThisTest);
    watchdog.setIsolate(isolate());
    watchdog.setIsolate(nullptr);
    watchdog.start();
    watchdog.request(SIGINT);
    watchdog.request(SIGINT);
    watchdog.stop();
    EXPECT_FALSE(watchdog.hasInterrupted());
    EXPECT_EQ(eval("6 * 7").toInt32(), 42);
}

TEST_F(StopWatchdogTest, AWaitOnTheDisplayIsBrokenAndNoScriptEnded) {
    const struct {
        const char* name;
        std::chrono::milliseconds grace;
        int requests;
        bool loopAnswered;
        const char* why;
    } cases[] = {
        {"a second request", kNeverInThisTest, 2, false, "a second stop request came before the loop answered"},
        {"the grace period over", kShortGrace, 1, false, "the loop did not answer the stop request within 0.01 s"},
        // The app's end waits on the display (closing the window).
        {"the loop answered", kShortGrace, 1, true, "the app did not end within 0.01 s of the stop request"},
    };
    for (const auto& each : cases) {
        keel::StopWatchdog watchdog(each.grace);
        DisplayWait wait;
        wait.begin();
        watchdog.setWaitBreaker(wait.breaker());
        // A script runs meanwhile (it opened the text-input box).
        watchdog.setIsolate(isolate());
        watchdog.start();
        const CapturedOutput output = captureOutput([&] {
            for (int i = 0; i < each.requests; ++i) {
                watchdog.request(SIGTERM);
            }
            if (each.loopAnswered) {
                watchdog.acknowledge();
                watchdog.stop();
            }
            EXPECT_EQ(wait.firstReason(), each.why) << each.name;
        });
        EXPECT_TRUE(watchdog.hasInterrupted()) << each.name;
        EXPECT_EQ(watchdog.stopSignal(), SIGTERM) << each.name;
        // The breaker's line is the one: the script is not blamed, nor ended.
        EXPECT_EQ(output.err.find("keel: the script is stopped"), std::string::npos) << each.name << output.err;
        EXPECT_EQ(eval("6 * 7").toInt32(), 42) << each.name;
        watchdog.end();
    }
}

TEST_F(StopWatchdogTest, AScriptThatMakesShortWaitsIsStoppedAndNoWaitBroken) {
    keel::StopWatchdog watchdog(kShortGrace);
    DisplayWait wait;
    wait.shortWaitsOneAfterTheOther();
    watchdog.setWaitBreaker(wait.breaker());
    watchdog.setIsolate(isolate());
    watchdog.start();
    const CapturedOutput output = captureOutput([&] {
        watchdog.request(SIGTERM);
        EXPECT_TRUE(runStuckScript());
    });
    EXPECT_EQ(wait.timesAsked(), 0u);
    EXPECT_EQ(countLines(output.err, "keel: the script is stopped: the loop did not answer the stop request within 0.01 s"),
              1)
        << output.err;
    watchdog.acknowledge();
    watchdog.stop();
    watchdog.end();
}

TEST_F(StopWatchdogTest, AWaitThatBeganAfterTheRequestIsBrokenOnceItHeldAGracePeriod) {
    // The loop answered; closing the window then waits on a grabbed server.
    keel::StopWatchdog watchdog(100ms);
    DisplayWait wait;
    watchdog.setWaitBreaker(wait.breaker());
    watchdog.start();
    watchdog.request(SIGTERM);
    watchdog.acknowledge();
    watchdog.stop();
    std::this_thread::sleep_for(60ms);
    const Clock::time_point began = Clock::now();
    wait.begin();
    EXPECT_EQ(wait.firstReason(), "the app did not end within 0.1 s of the stop request");
    EXPECT_GE(Clock::now() - began, 100ms);
    EXPECT_TRUE(watchdog.hasInterrupted());
    watchdog.end();
}

TEST_F(StopWatchdogTest, AWaitBrokenBeforeThatHasNotReturnedBlamesNoScript) {
    // Xlib goes on waiting on the cut connection for the input method's
    // answer; a script is under way meanwhile (it closed the text-input box).
    keel::StopWatchdog watchdog(kShortGrace);
    DisplayWait wait;
    wait.begin();
    watchdog.setWaitBreaker(wait.breaker());
    watchdog.setIsolate(isolate());
    watchdog.start();
    bool rescued = false;
    const CapturedOutput output = captureOutput([&] {
        watchdog.request(SIGTERM);
        Rescue rescue(isolate(), 300ms);
        EXPECT_FALSE(engine()->evalString("for (;;) {}"));
        rescued = rescue.finish();
    });
    EXPECT_TRUE(rescued) << "the watchdog ended the script";
    EXPECT_GE(wait.timesAsked(), 2u);
    EXPECT_EQ(output.err.find("keel: the script is stopped"), std::string::npos) << output.err;
    watchdog.acknowledge();
    watchdog.stop();
    watchdog.end();
}

// How the process would be ended: each end the watchdog asks for, noted.
class ProcessEnd {
public:
    keel::StopWatchdog::ForcedEnd after(std::chrono::milliseconds afterStop,
                                        std::chrono::milliseconds afterSecondStop) {
        return {afterStop, afterSecondStop,
                [this](int exitStatus, const char* why) { _ends.add({exitStatus, why}); }};
    }
    // The first end asked for (status -1 after a minute without).
    std::pair<int, std::string> first() { return _ends.first({-1, std::string()}); }
    size_t timesAsked() { return _ends.count(); }

private:
    Notes<std::pair<int, std::string>> _ends;
};

// Whatever holds the main thread (a write into a pipe nobody reads, the GL
// driver's teardown: nothing here ever answers), a stop the app has not
// ended in time ends the process with the stop's status, once; a second
// request brings that time nearer, and the app's teardown is no exception.
TEST_F(StopWatchdogTest, AStopTheAppDoesNotEndInTimeEndsTheProcess) {
    const struct {
        const char* name;
        std::vector<int> requests;
        bool loopAnswered;
        std::chrono::milliseconds afterStop;
        std::chrono::milliseconds afterSecondStop;
        int status;
        const char* why;
    } cases[] = {
        {"one request", {SIGTERM}, false, 20ms, kNeverInThisTest, 143,
         "it did not end within 0.02 s of the stop request"},
        {"a second request", {SIGINT, SIGINT}, false, kNeverInThisTest, 20ms, 130,
         "it did not end within 0.02 s of a second stop request"},
        {"the teardown", {SIGTERM}, true, 20ms, kNeverInThisTest, 143,
         "it did not end within 0.02 s of the stop request"},
    };
    for (const auto& each : cases) {
        keel::StopWatchdog watchdog(kNeverInThisTest);
        ProcessEnd end;
        watchdog.setForcedEnd(end.after(each.afterStop, each.afterSecondStop));
        watchdog.start();
        for (int number : each.requests) {
            watchdog.request(number);
        }
        if (each.loopAnswered) {
            watchdog.acknowledge();
            watchdog.stop();
        }
        EXPECT_EQ(end.first(), std::make_pair(each.status, std::string(each.why))) << each.name;
        watchdog.end();
        EXPECT_EQ(end.timesAsked(), 1u) << each.name;
    }
}

} // namespace
} // namespace keeltest
