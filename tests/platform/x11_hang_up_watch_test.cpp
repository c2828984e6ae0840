// The last resort for a display that went: the process ends with the reason
// when it is still there a while after the server hung up, and not before.
// A connection cut from this side ends a wait on it, with its own reason.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/X11HangUpWatch.h"

using keel::X11HangUpWatch;

TEST(X11HangUpWatchDeathTest, AnAppStuckAfterTheServerHungUpEndsWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
                _exit(3);
            }
            X11HangUpWatch watch(ends[0], ":7", 100);
            close(ends[1]);  // the server goes
            // The main thread stuck in a call that never returns.
            std::this_thread::sleep_for(std::chrono::seconds(30));
            _exit(2);
        },
        testing::ExitedWithCode(1), "keel: lost the connection to the display :7\n");
}

TEST(X11HangUpWatch, AnAppThatEndsInTimeIsLeftToEnd) {
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    {
        X11HangUpWatch watch(ends[0], ":7", 100);
        // Data on a live connection is the app's to read: no hang-up.
        const char byte = 0;
        ASSERT_EQ(1, write(ends[1], &byte, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(ends[1]);
        // Ends (the watch stops) before the grace is over.
    }
    // Still here, and the reason once when the app reports it itself.
    testing::internal::CaptureStderr();
    {
        X11HangUpWatch watch(ends[0], ":7", 60000);
        watch.reportLoss();
        watch.reportLoss();
    }
    EXPECT_EQ("keel: lost the connection to the display :7\n", testing::internal::GetCapturedStderr());
    close(ends[0]);
}

TEST(X11HangUpWatch, ACutConnectionEndsTheWaitOnItAndIsToldOnce) {
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    testing::internal::CaptureStderr();
    {
        X11HangUpWatch watch(ends[0], ":7", 60000);
        // The main thread waits for an answer the server does not send (it
        // is grabbed by another program); the stop watchdog cuts.
        std::thread cutter([&] { watch.cutConnection("the loop did not answer"); });
        char answer = 0;
        EXPECT_EQ(0, read(ends[0], &answer, 1));
        cutter.join();
        // The lost-display path that follows says nothing more.
        watch.reportLoss();
        // The server sees the connection end.
        EXPECT_EQ(0, read(ends[1], &answer, 1));
    }
    EXPECT_EQ("keel: the connection to the display :7 is cut while the app waits on it: the loop did not answer\n",
              testing::internal::GetCapturedStderr());
    close(ends[0]);
    close(ends[1]);
}
