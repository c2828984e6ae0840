#include "platform/linux/StopWatchdog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <v8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/linux/ErrorLineWithoutWaiting.h"

namespace keel {

namespace {
void wake(int fd) {
    const uint64_t one = 1;
    ssize_t written = write(fd, &one, sizeof(one));
    (void)written;
}

double seconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

// Short of the 5 s and 1 s the app promises: the rest is the kernel's, to
// end the process.
constexpr std::chrono::milliseconds kForcedEndAfterStop{4500};
constexpr std::chrono::milliseconds kForcedEndAfterSecondStop{750};
} // namespace

StopWatchdog::ForcedEnd StopWatchdog::processEnd() {
    return {kForcedEndAfterStop, kForcedEndAfterSecondStop, [](int exitStatus, const char* why) {
                writeErrorLineWithoutWaiting("keel: the app is ended at once: %s", why);
                _exit(exitStatus);
            }};
}

StopWatchdog::StopWatchdog(std::chrono::milliseconds gracePeriod, ThreadPool::ThreadStarter startThread)
    : _gracePeriod(gracePeriod), _startThread(startThread), _wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopWatchdog::~StopWatchdog() {
    end();
    if (_wakeFd >= 0) {
        close(_wakeFd);
    }
}

bool StopWatchdog::start() {
    if (_thread.joinable()) {
        return true;
    }
    if (_wakeFd < 0) {
        return false;
    }
    _stopping = false;
    _scriptsOver = false;
    return _startThread != nullptr && _startThread(&_thread, [this] { watch(); });
}

void StopWatchdog::stop() {
    std::lock_guard<std::mutex> lock(_mutex);
    _scriptsOver = true;
    if (_scriptInterrupted && _isolate != nullptr) {
        _isolate->CancelTerminateExecution();
    }
}

void StopWatchdog::end() {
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

void StopWatchdog::setWaitBreaker(WaitBreaker breaker) {
    std::lock_guard<std::mutex> lock(_mutex);
    _waitBreaker = std::move(breaker);
}

void StopWatchdog::setInputWatch(int fileDescriptor, std::function<void()> onInput) {
    if (!_thread.joinable()) {
        _inputFd = fileDescriptor;
        _onInput = std::move(onInput);
    }
}

void StopWatchdog::setForcedEnd(ForcedEnd forcedEnd) {
    if (!_thread.joinable()) {
        _forcedEnd = std::move(forcedEnd);
    }
}

bool StopWatchdog::hasInterrupted() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _scriptInterrupted || _waitBroken;
}

StopWatchdog::Clock::time_point StopWatchdog::freeMainThreadLocked(bool secondRequest, Clock::time_point now) {
    const double grace = seconds(_gracePeriod);
    char why[96];
    if (secondRequest) {
        snprintf(why, sizeof why, "a second stop request came before the %s",
                 _acknowledged ? "app ended" : "loop answered");
    } else if (_acknowledged) {
        snprintf(why, sizeof why, "the app did not end within %g s of the stop request", grace);
    } else {
        snprintf(why, sizeof why, "the loop did not answer the stop request within %g s", grace);
    }
    Clock::time_point next = now + _gracePeriod;
    const Clock::time_point since =
        _waitBreaker.waitingSince ? _waitBreaker.waitingSince() : Clock::time_point();
    if (since != Clock::time_point()) {
        if (since <= _firstRequestAt || now - since >= _gracePeriod) {
            // A script can be running while the main thread waits on the
            // display (it opened the text-input box): ending the script would
            // not end the wait, and the script is not what holds the loop.
            // Nor is it when the wait was broken before and has not returned.
            if (_waitBreaker.breakWait && _waitBreaker.breakWait(since, why)) {
                _waitBroken = true;
            }
            return next;
        }
        // Younger than the request: maybe one of the many short waits of a
        // script that keeps the loop. Looked at again once it has held a
        // grace period.
        next = std::min(next, since + _gracePeriod);
    }
    if (_isolate == nullptr || _acknowledged || _scriptsOver) {
        // No script runs now, or the loop has answered and what holds the
        // app's end is no script; the next round looks again.
        return next;
    }
    if (!_scriptInterrupted) {
        writeErrorLineWithoutWaiting("keel: the script is stopped: %s", why);
    }
    _scriptInterrupted = true;
    _isolate->TerminateExecution();
    return next;
}

void StopWatchdog::watch() {
    unsigned seen = 0;
    bool armed = false;
    Clock::time_point deadline;
    // When the process is ended (max: never), and whether a second request
    // set that time.
    Clock::time_point forcedEndAt = Clock::time_point::max();
    bool forcedBySecond = false;
    const auto endAt = [&](std::chrono::milliseconds after, Clock::time_point now, bool second) {
        if (after.count() > 0 && _forcedEnd.end && now + after < forcedEndAt) {
            forcedEndAt = now + after;
            forcedBySecond = second;
        }
    };
    for (;;) {
        int timeout = -1;
        if (armed) {
            const Clock::time_point next = std::min(deadline, forcedEndAt);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = static_cast<int>(std::max<long long>(0, left));
        }
        pollfd fds[2] = {{_wakeFd, POLLIN, 0}, {_inputFd, POLLIN, 0}};
        const nfds_t watched = _inputFd >= 0 ? 2 : 1;
        poll(fds, watched, timeout);
        uint64_t count = 0;
        ssize_t drained = read(_wakeFd, &count, sizeof(count));
        (void)drained;
        if (watched == 2 && (fds[1].revents & POLLIN) != 0 && _onInput) {
            // A stop it takes is a request seen below, in this round.
            _onInput();
        }

        std::lock_guard<std::mutex> lock(_mutex);
        const unsigned requests = _requests.load();
        const Clock::time_point now = Clock::now();
        // Armed from the first request to the end: once the loop has
        // answered, only a wait can be broken.
        if (requests != seen) {
            if (seen == 0) {
                _firstRequestAt = now;
                endAt(_forcedEnd.afterStop, now, false);
            }
            if (requests >= 2) {
                endAt(_forcedEnd.afterSecondStop, now, true);
            }
            seen = requests;
            deadline = requests >= 2 ? freeMainThreadLocked(true, now) : now + _gracePeriod;
            armed = true;
        } else if (armed && now >= deadline) {
            deadline = freeMainThreadLocked(false, now);
        }
        if (_stopping) {
            return;
        }
        if (Clock::now() >= forcedEndAt) {
            // Whatever holds the main thread: the loop, the teardown, a write.
            char why[96];
            snprintf(why, sizeof why, "it did not end within %g s of %s",
                     seconds(forcedBySecond ? _forcedEnd.afterSecondStop : _forcedEnd.afterStop),
                     forcedBySecond ? "a second stop request" : "the stop request");
            forcedEndAt = Clock::time_point::max();
            _forcedEnd.end(128 + _signal.load(), why);
        }
    }
}

} // namespace keel
