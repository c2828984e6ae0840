#include "platform/linux/StopWatchdog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <v8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace keel {

namespace {
void wake(int fd) {
    const uint64_t one = 1;
    ssize_t written = write(fd, &one, sizeof(one));
    (void)written;
}
} // namespace

StopWatchdog::StopWatchdog(std::chrono::milliseconds gracePeriod)
    : _gracePeriod(gracePeriod), _wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopWatchdog::~StopWatchdog() {
    endThread();
    if (_wakeFd >= 0) {
        close(_wakeFd);
    }
}

void StopWatchdog::start() {
    if (_thread.joinable() || _wakeFd < 0) {
        return;
    }
    _stopping = false;
    _thread = std::thread([this] { watch(); });
}

void StopWatchdog::stop() {
    endThread();
    std::lock_guard<std::mutex> lock(_mutex);
    if (_interrupted && _isolate != nullptr) {
        _isolate->CancelTerminateExecution();
    }
}

void StopWatchdog::endThread() {
    if (!_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    wake(_wakeFd);
    _thread.join();
}

void StopWatchdog::request(int signalNumber) {
    _signal.store(signalNumber);
    _requests.fetch_add(1);
    if (_wakeFd >= 0) {
        wake(_wakeFd);
    }
}

void StopWatchdog::acknowledge() {
    std::lock_guard<std::mutex> lock(_mutex);
    _acknowledged = true;
}

void StopWatchdog::setIsolate(v8::Isolate* isolate) {
    // Waits for a termination in progress: the isolate stays alive through it.
    std::lock_guard<std::mutex> lock(_mutex);
    _isolate = isolate;
}

bool StopWatchdog::hasInterrupted() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _interrupted;
}

void StopWatchdog::interruptLocked(bool secondRequest) {
    if (_isolate == nullptr) {
        // No script runs now; the next round looks again.
        return;
    }
    if (!_interrupted) {
        if (secondRequest) {
            fprintf(stderr, "keel: the script is stopped: a second stop request came before the loop answered\n");
        } else {
            fprintf(stderr, "keel: the script is stopped: the loop did not answer the stop request within %g s\n",
                    std::chrono::duration<double>(_gracePeriod).count());
        }
        fflush(stderr);
    }
    _interrupted = true;
    _isolate->TerminateExecution();
}

void StopWatchdog::watch() {
    unsigned seen = 0;
    bool armed = false;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (armed) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::max<long long>(0, left));
        }
        pollfd fds[1] = {{_wakeFd, POLLIN, 0}};
        poll(fds, 1, timeout);
        uint64_t count = 0;
        ssize_t drained = read(_wakeFd, &count, sizeof(count));
        (void)drained;

        std::lock_guard<std::mutex> lock(_mutex);
        const unsigned requests = _requests.load();
        const Clock::time_point now = Clock::now();
        if (_acknowledged) {
            armed = false;
        } else if (requests != seen) {
            seen = requests;
            if (requests >= 2) {
                interruptLocked(true);
            }
            deadline = now + _gracePeriod;
            armed = true;
        } else if (armed && now >= deadline) {
            interruptLocked(false);
            deadline = now + _gracePeriod;
        }
        if (_stopping) {
            return;
        }
    }
}

} // namespace keel
