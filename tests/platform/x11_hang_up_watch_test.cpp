// The last resort for a connection to the display that ended: the process
// ends with the reason only when the main thread stays held in a wait on
// the server after the end, never for a slow orderly end. A connection cut
// from this side ends a wait on it, with its own reason.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/X11HangUpWatch.h"

using keel::X11HangUpWatch;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kShortStuck = 100ms;

// The main thread as the watch sees it: in the wait that began at `since`
// (none for the default time point), ending as `status` when stuck.
X11HangUpWatch::MainThread mainThreadIn(const std::atomic<int64_t>* sinceNanoseconds, int status) {
    return {[sinceNanoseconds] {
                const int64_t since = sinceNanoseconds->load();
                return since == 0 ? X11HangUpWatch::Clock::time_point()
                                  : X11HangUpWatch::Clock::time_point(std::chrono::nanoseconds(since));
            },
            [status] { return status; }};
}

int64_t nowInNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               X11HangUpWatch::Clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST(X11HangUpWatchDeathTest, AWaitHeldAfterTheServerHungUpEndsTheProcessWithTheReasonAndTheAppsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
                _exit(3);
            }
            // In a wait from before the hang-up on (Xlib waiting for an
            // answer it never gets).
            std::atomic<int64_t> since{nowInNanoseconds()};
            X11HangUpWatch watch(ends[0], ":7", mainThreadIn(&since, 143), kShortStuck);
            close(ends[1]); // the server goes
            std::this_thread::sleep_for(30s);
            _exit(2);
        },
        testing::ExitedWithCode(143), "keel: lost the connection to the display :7\n");
}

TEST(X11HangUpWatch, AnEndThatWaitsOnNothingIsLeftToTakeItsTime) {
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    std::atomic<int64_t> since{0};
    // Far beyond the short waits below, however slowly this thread runs.
    constexpr std::chrono::milliseconds kStuck = 500ms;
    {
        X11HangUpWatch watch(ends[0], ":7", mainThreadIn(&since, 143), kStuck);
        // Data on a live connection is the app's to read: no hang-up.
        const char byte = 0;
        ASSERT_EQ(1, write(ends[1], &byte, 1));
        close(ends[1]);
        // After the hang-up: waits that return at once (every X call on a
        // dead connection does), then a long teardown that waits on none.
        for (int i = 0; i < 20; ++i) {
            since.store(nowInNanoseconds());
            std::this_thread::sleep_for(5ms);
            since.store(0);
        }
        std::this_thread::sleep_for(kStuck * 3);
    }
    // Still here, and the reason once when the app reports it itself.
    testing::internal::CaptureStderr();
    {
        X11HangUpWatch watch(ends[0], ":7", mainThreadIn(&since, 143), 60s);
        watch.reportLoss();
        watch.reportLoss();
    }
    EXPECT_EQ("keel: lost the connection to the display :7\n", testing::internal::GetCapturedStderr());
    close(ends[0]);
}

TEST(X11HangUpWatch, ACutConnectionEndsTheWaitOnItAndIsToldOnce) {
    const struct {
        bool onInputMethod;
        const char* line;
    } cases[] = {
        {false, "keel: the connection to the display :7 is cut while the app waits on it: the loop did not answer\n"},
        {true,
         "keel: the connection to the display :7 is cut while the app waits on its input method: the loop did not "
         "answer\n"},
    };
    for (const auto& each : cases) {
        int ends[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
        std::atomic<int64_t> since{0};
        testing::internal::CaptureStderr();
        {
            X11HangUpWatch watch(ends[0], ":7", mainThreadIn(&since, 143), 60s);
            // The main thread waits for an answer the server does not send
            // (it is grabbed by another program); the stop watchdog cuts.
            std::thread cutter([&] { watch.cutConnection("the loop did not answer", each.onInputMethod); });
            char answer = 0;
            EXPECT_EQ(0, read(ends[0], &answer, 1));
            cutter.join();
            // The lost-display path that follows says nothing more.
            watch.reportLoss();
            // The server sees the connection end.
            EXPECT_EQ(0, read(ends[1], &answer, 1));
        }
        EXPECT_EQ(each.line, testing::internal::GetCapturedStderr());
        close(ends[0]);
        close(ends[1]);
    }
}
