#include "platform/linux/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace keel {

bool startChildProcess(const std::vector<std::string>& arguments, pid_t* child) {
    if (arguments.empty()) {
        return false;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    sigset_t defaulted;
    sigemptyset(&defaulted);
    sigaddset(&defaulted, SIGPIPE);
    sigaddset(&defaulted, SIGXFSZ);
    // The calling thread's mask would be inherited too: a thread that blocks
    // signals for itself must not pass that on.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    const bool prepared = posix_spawnattr_setsigdefault(&attributes, &defaulted) == 0 &&
                          posix_spawnattr_setsigmask(&attributes, &unblocked) == 0 &&
                          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    const bool started = prepared && posix_spawnp(child, argv[0], nullptr, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    return started;
}

bool startReapedChildProcess(const std::vector<std::string>& arguments, ThreadPool::ThreadStarter startThread) {
    // The reaper starts first: a program started without one would be left a
    // zombie, and its caller told it failed while it runs.
    struct Reaping {
        std::mutex mutex;
        std::condition_variable settled;
        bool done = false;
        pid_t child = 0; // none to wait for
    };
    auto reaping = std::make_shared<Reaping>();
    std::thread reaper;
    const bool reaperStarted = startThread != nullptr && startThread(&reaper, [reaping] {
        pid_t child = 0;
        {
            std::unique_lock<std::mutex> lock(reaping->mutex);
            reaping->settled.wait(lock, [&reaping] { return reaping->done; });
            child = reaping->child;
        }
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
    });
    if (!reaperStarted) {
        return false;
    }
    reaper.detach();
    pid_t child = 0;
    const bool started = startChildProcess(arguments, &child);
    {
        std::lock_guard<std::mutex> lock(reaping->mutex);
        reaping->child = started ? child : 0;
        reaping->done = true;
    }
    reaping->settled.notify_one();
    return started;
}

} // namespace keel
