// The end of the window's connection is told in one line, whoever sees it
// first; a cut from this side ends a wait on the connection, with its own
// reason.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/linux/x11/X11ConnectionEnd.h"

using keel::X11ConnectionEnd;

TEST(X11ConnectionEnd, ALossIsToldOnce) {
    testing::internal::CaptureStderr();
    X11ConnectionEnd end(-1, ":7");
    end.reportLoss();
    end.reportLoss();
    EXPECT_EQ("keel: lost the connection to the display :7\n", testing::internal::GetCapturedStderr());
}

TEST(X11ConnectionEnd, ACutConnectionEndsTheWaitOnItAndIsToldOnce) {
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    testing::internal::CaptureStderr();
    {
        X11ConnectionEnd end(ends[0], ":7");
        // The main thread waits for an answer the server does not send (it
        // is grabbed by another program); the stop watchdog cuts.
        std::thread cutter([&] { end.cut("the loop did not answer"); });
        char answer = 0;
        EXPECT_EQ(0, read(ends[0], &answer, 1));
        cutter.join();
        // The lost-display path that follows says nothing more.
        end.reportLoss();
        // The server sees the connection end.
        EXPECT_EQ(0, read(ends[1], &answer, 1));
    }
    EXPECT_EQ("keel: the connection to the display :7 is cut while the app waits on it: the loop did not answer\n",
              testing::internal::GetCapturedStderr());
    close(ends[0]);
    close(ends[1]);
}
