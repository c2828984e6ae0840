#pragma once

// Frees the main thread when something keeps it from answering a stop
// request (SIGINT, SIGTERM). The loop takes a request at its next turn; when
// it has not within the grace period, or a second request comes first, a
// thread of the watchdog looks at what holds it:
// - a wait the main thread has been in since the request (on the display:
//   the wait breaker, see setWaitBreaker), or for a whole grace period, is
//   broken, and the breaker says what it was; a wait broken before and not
//   over yet is left to its breaker, and blames no script;
// - else the running script is ended with V8's TerminateExecution, so the
//   script call returns. A script that makes many short waits (an X request
//   each turn of a loop) is such a script.
// Either way the loop then ends the app the normal way. The watchdog keeps
// doing so each grace period, or at each further request, until the loop
// answers (one frame may run several stuck callbacks). After the loop has
// answered, the app's end can still wait on the display (closing the window
// takes a round trip): such a wait is broken the same way until end().
//
// The main thread may also wait in something neither reaches (a write into
// a pipe nobody reads, the GL driver's teardown): when the app has not ended
// a while after the request, the watchdog ends the process with the stop's
// status (see ForcedEnd). Ending so is a kill the app's saves and storage
// survive. The watchdog's own lines never wait for room on standard error.
//
// The watching thread runs from start() to end() and waits in poll; it also
// waits there on a descriptor it is given (the lifecycle signals, see
// setInputWatch), so taking them costs no thread of its own.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/ThreadPool.h"

namespace v8 {
class Isolate;
}

namespace keel {

class StopWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kGracePeriod{2000};

    // The watching thread starts through `startThread`.
    explicit StopWatchdog(std::chrono::milliseconds gracePeriod = kGracePeriod,
                          ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // The main thread's waits on the display, asked on the watchdog's thread.
    struct WaitBreaker {
        // When the wait the main thread is in now began, which also tells
        // one wait from the next; Clock::time_point() when it is in none.
        std::function<Clock::time_point()> waitingSince;
        // Breaks the wait that began at `since` when the main thread is
        // still in it, and says so in a line with `why` (the watchdog's
        // reason); true when it broke it now.
        std::function<bool(Clock::time_point since, const std::string& why)> breakWait;
    };

    // How long after a stop request the process is ended when the app has
    // not ended by then: `afterStop` from the first request, `afterSecondStop`
    // from a later one (zero: never).
    struct ForcedEnd {
        std::chrono::milliseconds afterStop{0};
        std::chrono::milliseconds afterSecondStop{0};
        // Ends the process with `exitStatus`; `why` says what was not done
        // in time. Called with nothing allocated for it: the process may be
        // out of memory.
        std::function<void(int exitStatus, const char* why)> end;
    };
    // The app's: within 5 s of a stop, within 1 s of a second one; the line
    // says so without waiting, and _exit ends the process.
    static ForcedEnd processEnd();

    // Starts the watching thread; false when it could not be started (the
    // process may have no thread left). Without it requests are still
    // recorded, for the loop to take at its next turn, and nothing is
    // ended or broken.
    bool start();
    // From now on no script is ended, and a termination left in the isolate
    // is taken back, so what comes next (the app's teardown) can run
    // scripts. Waits are still broken until end(). On the main thread.
    void stop();
    // Ends the thread.
    void end();
    // The watching thread runs (from start() to end()).
    bool isRunning() const { return _thread.joinable(); }

    // A stop was asked for by this signal. Async-signal-safe.
    void request(int signalNumber);
    // On the main thread: the loop took the stop request and ends the app;
    // no script is ended after this.
    void acknowledge();
    // On the main thread: the isolate that runs the scripts now, or null
    // from a cleanup to the next start.
    void setIsolate(v8::Isolate* isolate);
    // What breaks a wait on the display (empty functions: none); asked
    // before any script is ended.
    void setWaitBreaker(WaitBreaker breaker);
    // Before start(): the watching thread also waits on `fileDescriptor` and
    // calls `onInput` on its own thread, outside any lock, when it has input
    // (onInput takes it). -1 is none.
    void setInputWatch(int fileDescriptor, std::function<void()> onInput);
    // Before start(): from then on a stop request the app does not end in
    // time ends the process. None by default.
    void setForcedEnd(ForcedEnd forcedEnd);

    // Whether the main thread had to be freed (a script ended, or a wait
    // broken), and the signal of the last request.
    bool hasInterrupted() const;
    int stopSignal() const { return _signal.load(); }

private:
    void watch();
    // With _mutex held: breaks a wait, else ends the running script. Returns
    // when to look again.
    Clock::time_point freeMainThreadLocked(bool secondRequest, Clock::time_point now);

    const std::chrono::milliseconds _gracePeriod;
    const ThreadPool::ThreadStarter _startThread;
    // Written by the signal handler.
    std::atomic<unsigned> _requests{0};
    std::atomic<int> _signal{0};
    // When the watchdog's thread saw the first request.
    Clock::time_point _firstRequestAt;
    static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a signal handler may only use lock-free atomics");
    // Wakes the thread: written by request() and stop().
    int _wakeFd = -1;
    // Read on the watching thread only; set before it starts.
    int _inputFd = -1;
    std::function<void()> _onInput;
    ForcedEnd _forcedEnd;

    mutable std::mutex _mutex;
    v8::Isolate* _isolate = nullptr;
    WaitBreaker _waitBreaker;
    bool _acknowledged = false;
    // No script may be ended any more.
    bool _scriptsOver = false;
    bool _scriptInterrupted = false;
    bool _waitBroken = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace keel
