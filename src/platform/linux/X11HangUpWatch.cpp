/*
 * Watches an X connection from its own thread and, after the server hangs up, ends the process if
 * the main thread stays held in a wait on the server. The constructor opens a stop pipe and starts
 * the thread. watch waits in poll for a hang-up or a stop, then hands over to watchWaits, which
 * samples the main thread's wait every 100 ms or at the moment it would count as stuck. The
 * destructor writes the pipe and joins, which ends either phase. reportLoss and cutConnection
 * share one flag, so only the first of them to run prints a reason line.
 */
#include "platform/linux/X11HangUpWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace keel {

namespace {

// How often the waits are looked at while the main thread is in none.
constexpr std::chrono::milliseconds kLookEvery{100};

// True when the stop pipe was written within `timeout`.
bool stopped(int stopFd, std::chrono::milliseconds timeout) {
    pollfd stop{stopFd, POLLIN, 0};
    int ready = 0;
    do {
        // A poll interrupted by a signal is retried with the full timeout again.
        ready = poll(&stop, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

X11HangUpWatch::X11HangUpWatch(int connectionFd, std::string displayName, MainThread mainThread,
                               std::chrono::milliseconds stuckAfter)
    : _connectionFd(connectionFd),
      _displayName(std::move(displayName)),
      _mainThread(std::move(mainThread)),
      _stuckAfter(stuckAfter) {
    if (pipe2(_stopPipe, O_CLOEXEC) == 0) {
        _thread = std::thread([this] { watch(); });
    }
}

X11HangUpWatch::~X11HangUpWatch() {
    if (_thread.joinable()) {
        const char stop = 1;
        // The one byte stays unread in the pipe, so either phase of the thread sees the pipe as
        // readable and returns.
        while (write(_stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        _thread.join();
    }
    for (int fd : _stopPipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void X11HangUpWatch::reportLoss() {
    // exchange lets only the first caller print, whichever thread sees the loss first.
    if (!_lossReported.exchange(true)) {
        fprintf(stderr, "keel: lost the connection to the display %s\n", _displayName.c_str());
        fflush(stderr);
    }
}

void X11HangUpWatch::cutConnection(const std::string& why, bool waitingOnInputMethod) {
    if (!_lossReported.exchange(true)) {
        fprintf(stderr, "keel: the connection to the display %s is cut while the app waits on %s: %s\n",
                _displayName.c_str(), waitingOnInputMethod ? "its input method" : "it", why.c_str());
        fflush(stderr);
    }
    // The shutdown runs on every call, even when the line was already printed.
    shutdown(_connectionFd, SHUT_RDWR);
}

void X11HangUpWatch::watch() {
    // Only a hang-up wakes the watch: the connection's data is the main
    // thread's to read.
    pollfd watched[2] = {{_connectionFd, POLLRDHUP, 0}, {_stopPipe[0], POLLIN, 0}};
    for (;;) {
        // A poll error other than EINTR ends the watch without watching the waits.
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The stop is checked before the hang-up, so a destructor running during a hang-up is not
        // delayed by watchWaits.
        if (watched[1].revents != 0) {
            return;
        }
        // POLLHUP and POLLERR are reported even though only POLLRDHUP is asked for.
        if ((watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            break;
        }
    }
    watchWaits(Clock::now());
}

void X11HangUpWatch::watchWaits(Clock::time_point endedAt) {
    for (;;) {
        std::chrono::milliseconds next = kLookEvery;
        const Clock::time_point since = _mainThread.waitingSince ? _mainThread.waitingSince() : Clock::time_point();
        if (since != Clock::time_point()) {
            // A wait that began before the end has been held since the end.
            const auto held = Clock::now() - std::max(since, endedAt);
            // For example, with a 1000 ms limit, a wait that began before the end and is sampled
            // 600 ms after it is held 600 ms, so the next look comes in 400 ms.
            if (held >= _stuckAfter) {
                reportLoss();
                // _exit skips all teardown. Without a status function the status is 1.
                _exit(_mainThread.stuckExitStatus ? _mainThread.stuckExitStatus() : 1);
            }
            next = std::chrono::ceil<std::chrono::milliseconds>(_stuckAfter - held);
        }
        // A byte in the stop pipe ends this phase at once, without waiting for the next look.
        if (stopped(_stopPipe[0], std::max(next, std::chrono::milliseconds(1)))) {
            return;
        }
    }
}

} // namespace keel
