// Programs keel starts (the link opener) begin with SIGPIPE and SIGXFSZ at
// their defaults and no signal blocked, whatever keel does with them for
// itself.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/ChildProcess.h"

namespace keeltest {
namespace {

// A hexadecimal signal mask line ("SigIgn:\t0000000000001000") of a
// /proc/PID/status text.
unsigned long long maskOf(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << "no " << name << " line in:\n" << status;
    return ~0ull;
}

unsigned long long bitOf(int signalNumber) {
    return 1ull << (signalNumber - 1);
}

TEST(ChildProcess, StartsWithIgnoredSignalsAtTheirDefaultsAndNothingBlocked) {
    // As keel's main does, and as a thread that blocks a signal for itself.
    struct sigaction previousPipe {};
    struct sigaction previousFileSize {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGXFSZ, &ignore, &previousFileSize);
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);

    const std::string report = testing::TempDir() + "child_process_status_" + std::to_string(getpid());
    // The shell execs cat, which reads its own status: what the child's
    // child gets.
    pid_t child = 0;
    const bool started =
        keel::startChildProcess({"sh", "-c", "exec cat /proc/self/status > \"$1\"", "sh", report}, &child);

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGXFSZ, &previousFileSize, nullptr);
    ASSERT_TRUE(started);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream file(report);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(report.c_str());
    EXPECT_EQ(maskOf(text.str(), "SigIgn") & (bitOf(SIGPIPE) | bitOf(SIGXFSZ)), 0u) << text.str();
    EXPECT_EQ(maskOf(text.str(), "SigBlk"), 0u) << text.str();
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
    pid_t child = 0;
    EXPECT_FALSE(keel::startChildProcess({"keel-test-no-such-program"}, &child));
    EXPECT_FALSE(keel::startChildProcess({}, &child));
}

bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// A program to be reaped runs only when a thread to reap it can be had:
// without one (the process has none left) it is not started at all, and its
// caller hears so. What it writes into a pipe shows whether it ran; the
// pipe ends once every writer, the program included, has gone.
TEST(ChildProcess, AReapedProgramStartsOnlyWithAThreadToReapIt) {
    const struct {
        const char* name;
        keel::ThreadPool::ThreadStarter starter;
        bool started;
        const char* wrote;
    } cases[] = {
        {"a thread", keel::ThreadPool::startSystemThread, true, "ran\n"},
        {"no thread", startNoThread, false, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0); // without close-on-exec: the program has the write end
        const std::string command = "echo ran > /dev/fd/" + std::to_string(ends[1]);
        const bool started = keel::startReapedChildProcess({"sh", "-c", command}, each.starter);
        close(ends[1]);
        std::string wrote;
        char buffer[64];
        ssize_t got = 0;
        while ((got = read(ends[0], buffer, sizeof buffer)) > 0) {
            wrote.append(buffer, static_cast<size_t>(got));
        }
        close(ends[0]);
        EXPECT_EQ(started, each.started);
        EXPECT_EQ(wrote, each.wrote);
    }
}

} // namespace
} // namespace keeltest
