// The stop watchdog's lines go to standard error without waiting for room
// there: a pipe nobody reads must not hold the thread that ends the process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/linux/ErrorLineWithoutWaiting.h"

namespace keeltest {
namespace {

// What the pipe's read end holds now.
std::string drain(int readEnd) {
    std::string got;
    char chunk[4096];
    ssize_t read = 0;
    while ((read = ::read(readEnd, chunk, sizeof chunk)) > 0) {
        got.append(chunk, static_cast<size_t>(read));
    }
    return got;
}

TEST(ErrorLineWithoutWaiting, AFullPipeDropsTheLineAndAPipeWithRoomTakesItWhole) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    // Filled to the last byte by a write that fits: the pipe stays as
    // blocking as it was for everyone else.
    const std::vector<char> filling(static_cast<size_t>(capacity), 'x');
    ASSERT_EQ(write(ends[1], filling.data(), filling.size()), capacity);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);

    const int savedError = dup(STDERR_FILENO);
    ASSERT_EQ(dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
    auto full = std::async(std::launch::async, [] { keel::writeErrorLineWithoutWaiting("keel: dropped"); });
    const bool returned = full.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A write that waits is let go, so that the test fails instead of hanging.
    const std::string fullPipe = drain(ends[0]);
    full.wait();
    keel::writeErrorLineWithoutWaiting("keel: taken");
    dup2(savedError, STDERR_FILENO);
    close(savedError);

    EXPECT_TRUE(returned) << "the line waited for room in a full pipe";
    EXPECT_EQ(fullPipe, std::string(filling.begin(), filling.end()));
    EXPECT_EQ(drain(ends[0]), "keel: taken\n");
    EXPECT_EQ(fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0) << "standard error was made non-blocking for everyone";
    close(ends[0]);
    close(ends[1]);
}

} // namespace
} // namespace keeltest
