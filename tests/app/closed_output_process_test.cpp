// The real keel writing to a pipe whose reader has gone: the write fails
// where it is made and the game runs to its end, rather than the process
// ending on SIGPIPE.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A keel that does not end fails the test instead of hanging it.
constexpr auto kEndTimeout = std::chrono::seconds(60);

TEST(ClosedOutput, TheGameRunsToItsEndWhenNobodyReadsItsOutput) {
    char pattern[] = "/tmp/keel-closed-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string game = root + "/game";
    fs::create_directories(game + "/jsb-adapter");
    std::ofstream(game + "/jsb-adapter/jsb-builtin.js") << "var adapter = true;\n";
    // More than a pipe's buffer a frame: the writes fail while the game runs.
    std::ofstream(game + "/main.js") << R"(
var line = 'x'.repeat(100000);
function gameTick() { console.log(line); }
)";

    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    // The reader goes before keel writes anything.
    close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<std::string> argv = {KEEL_EXECUTABLE, "--headless", "--frames", "5",
                                     "--data-dir",    root + "/data", game};
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    // As a shell would start it: SIGPIPE at its default, ending the process.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, KEEL_EXECUTABLE, &actions, &attributes, args.data(), environ));
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kEndTimeout;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "keel did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)));
    fs::remove_all(root);
}

} // namespace
