// The scripts' local storage across processes: the real keel run twice on
// one data folder, and killed with SIGKILL in the middle of a long run of
// setItem calls.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/local-storage/LocalStorage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A keel that stops printing fails the test instead of hanging it.
constexpr auto kOutputTimeout = std::chrono::seconds(60);

// A running keel whose standard output the test reads line by line.
class KeelProcess {
public:
    KeelProcess(const std::string& game, const std::string& dataDir, int frames) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string framesText = std::to_string(frames);
        std::vector<std::string> argv = {KEEL_EXECUTABLE, "--headless", "--frames", framesText,
                                         "--data-dir",    dataDir,      game};
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        if (posix_spawn(&_pid, KEEL_EXECUTABLE, &actions, nullptr, args.data(), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        _out = fds[0];
    }
    ~KeelProcess() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            wait();
        }
        if (_out >= 0) {
            close(_out);
        }
    }

    bool started() const { return _pid > 0 && _out >= 0; }

    // The next line (without its end), or false at the end of the output or
    // when nothing came for too long.
    bool readLine(std::string* line) {
        for (;;) {
            const size_t end = _buffer.find('\n');
            if (end != std::string::npos) {
                *line = _buffer.substr(0, end);
                _buffer.erase(0, end + 1);
                return true;
            }
            pollfd fd{_out, POLLIN, 0};
            const int ready = poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kOutputTimeout).count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ready > 0 ? read(_out, chunk, sizeof(chunk)) : 0;
            if (got <= 0) {
                return false;
            }
            _buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    void killNow() { kill(_pid, SIGKILL); }

    // The wait status once the process has ended.
    int wait() {
        int status = 0;
        while (waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        _pid = -1;
        return status;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
    std::string _buffer;
};

// A game folder with the given main.js and a data folder, both temporary.
class LocalStorageProcess : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-storage-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        game = root + "/game";
        dataDir = root + "/data";
        fs::create_directories(game + "/jsb-adapter");
        fs::create_directories(dataDir);
        std::ofstream(game + "/jsb-adapter/jsb-builtin.js") << "var adapter = true;\n";
    }
    void TearDown() override {
        localStorageFree();
        fs::remove_all(root);
    }

    void writeMain(const std::string& script) const { std::ofstream(game + "/main.js") << script; }

    // Runs keel to its end; the lines it printed through console.log.
    std::vector<std::string> runToEnd(int frames) const {
        KeelProcess keel(game, dataDir, frames);
        EXPECT_TRUE(keel.started());
        std::vector<std::string> lines;
        std::string line;
        while (keel.readLine(&line)) {
            if (line.rfind("JS: ", 0) == 0) {
                lines.push_back(line.substr(4));
            }
        }
        const int status = keel.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return lines;
    }

    std::string databasePath() const { return dataDir + "/jsb.sqlite"; }

    std::string root;
    std::string game;
    std::string dataDir;
};

TEST_F(LocalStorageProcess, ValuesSurviveASecondRunOnTheSameDataFolder) {
    writeMain(R"(
var ls = sys.localStorage;
if (ls.getItem('runs') === null) {
    ls.setItem('runs', 1);
    ls.setItem('zero', 'a\u0000b');
    ls.setItem('gone', 'soon');
    ls.removeItem('gone');
    console.log('first run, length ' + ls.length);
} else {
    console.log('second run: runs ' + ls.getItem('runs') + ', zero ' + JSON.stringify(ls.getItem('zero')) +
                ', gone ' + ls.getItem('gone') + ', keys ' + ls.key(0) + ' ' + ls.key(1) + ', length ' + ls.length);
}
)");
    EXPECT_EQ(runToEnd(2), std::vector<std::string>{"first run, length 2"});
    EXPECT_TRUE(fs::exists(databasePath()));
    EXPECT_EQ(runToEnd(2),
              std::vector<std::string>{"second run: runs 1, zero \"a\\u0000b\", gone null, keys runs zero, length 2"});
}

// Every item whose setItem returned (the script printed its index after the
// call) is in the database after a kill at any point; reads in between
// must not hold writes back.
TEST_F(LocalStorageProcess, AKillInTheMiddleOfWritesKeepsEveryReturnedItem) {
    writeMain(R"(
var ls = sys.localStorage;
function valueOf(i) { return 'value ' + i + '\u0000' + 'x'.repeat(i % 64); }
for (var i = 0; i < 1000000; ++i) {
    ls.setItem('item' + i, valueOf(i));
    if (i % 3 === 0) ls.getItem('item' + (i >> 1));
    if (i % 5 === 0) ls.key(0);
    console.log('stored ' + i);
}
console.log('all stored');
)");
    constexpr int kKillAfter = 300;
    int lastStored = -1;
    {
        KeelProcess keel(game, dataDir, 1);
        ASSERT_TRUE(keel.started());
        std::string line;
        bool killed = false;
        while (keel.readLine(&line)) {
            if (line.rfind("JS: stored ", 0) == 0) {
                lastStored = std::stoi(line.substr(11));
                if (lastStored >= kKillAfter && !killed) {
                    keel.killNow();
                    killed = true;
                }
            }
            ASSERT_NE(line, "JS: all stored") << "the run ended before the kill";
        }
        const int status = keel.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    ASSERT_GE(lastStored, kKillAfter);

    // The file opens as a sound database (a rolled-back journal at most) ...
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close_v2(db);

    // ... and holds every item that was reported stored.
    ASSERT_TRUE(localStorageInit(databasePath()));
    for (int i = 0; i <= lastStored; ++i) {
        std::string expected = "value " + std::to_string(i);
        expected += '\0';
        expected += std::string(static_cast<size_t>(i % 64), 'x');
        std::string value;
        ASSERT_TRUE(localStorageGetItem("item" + std::to_string(i), &value)) << "item" << i << " of " << lastStored;
        EXPECT_EQ(value, expected);
    }
}

} // namespace
