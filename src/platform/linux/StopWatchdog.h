#pragma once

// Ends a script that keeps the main thread from answering a stop request
// (SIGINT, SIGTERM). The loop takes a request at its next turn; when it has
// not within the grace period, or a second request comes first, a thread of
// the watchdog ends the running script with V8's TerminateExecution, so the
// script call returns and the loop ends the app the normal way. It keeps
// doing so each grace period, or at each further request, until the loop
// answers (one frame may run several stuck callbacks).

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace v8 {
class Isolate;
}

namespace keel {

class StopWatchdog {
public:
    static constexpr std::chrono::milliseconds kGracePeriod{2000};

    explicit StopWatchdog(std::chrono::milliseconds gracePeriod = kGracePeriod);
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // Starts the watching thread.
    void start();
    // Handles what was asked until now, ends the thread and takes back a
    // termination left in the isolate, so what comes next (the app's
    // teardown) can run scripts. On the main thread.
    void stop();

    // A stop was asked for by this signal. Async-signal-safe.
    void request(int signalNumber);
    // On the main thread: the loop took the stop request and ends the app;
    // no script is ended after this.
    void acknowledge();
    // On the main thread: the isolate that runs the scripts now, or null
    // from a cleanup to the next start.
    void setIsolate(v8::Isolate* isolate);

    // Whether a script had to be ended, and the signal of the last request.
    bool hasInterrupted() const;
    int stopSignal() const { return _signal.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void watch();
    void endThread();
    // With _mutex held.
    void interruptLocked(bool secondRequest);

    const std::chrono::milliseconds _gracePeriod;
    // Written by the signal handler.
    std::atomic<unsigned> _requests{0};
    std::atomic<int> _signal{0};
    static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a signal handler may only use lock-free atomics");
    // Wakes the thread: written by request() and stop().
    int _wakeFd = -1;

    mutable std::mutex _mutex;
    v8::Isolate* _isolate = nullptr;
    bool _acknowledged = false;
    bool _interrupted = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace keel
