#pragma once

// A last resort for a connection to the display that ended: the server
// hung up, or the connection was cut from this side (see X11ServerWait.h).
// The app then ends as it does on its own (the I/O error handler, then an
// orderly end, however long its teardown takes), unless the main thread is
// held in an Xlib wait that does not return on a dead connection: Xlib goes
// on waiting for the input method's answer for ever. A thread watches the
// connection and, once it ended, the main thread's waits on the server; one
// still held a while after the end has the watch end the process, with the
// reason and the status the app gives.
//
// It also ends the connection from this side when asked: a display that
// takes no requests (its server grabbed by another program, or stopped)
// holds the main thread in an Xlib call for as long as that lasts, and only
// a connection shut down under it makes the call return, through the same
// lost-display path.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace keel {

class X11HangUpWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A wait still held this long after the connection ended will not
    // return: every Xlib call that does returns at once.
    static constexpr std::chrono::milliseconds kStuckAfter{1000};

    struct MainThread {
        // When the main thread's wait on the server now began
        // (Clock::time_point() for none): X11ServerWait::heldSince.
        std::function<Clock::time_point()> waitingSince;
        // The status a process stuck in a wait ends with.
        std::function<int()> stuckExitStatus;
    };

    // Watches `connectionFd`; `displayName` goes into the reason.
    X11HangUpWatch(int connectionFd, std::string displayName, MainThread mainThread,
                   std::chrono::milliseconds stuckAfter = kStuckAfter);
    // Stops watching; before the connection is closed.
    ~X11HangUpWatch();
    X11HangUpWatch(const X11HangUpWatch&) = delete;
    X11HangUpWatch& operator=(const X11HangUpWatch&) = delete;

    // The reason line, printed once, whoever sees the loss first.
    void reportLoss();
    // Any thread: says in the reason's place that the connection is cut
    // while the app waits on it (or on its input method) and why (`why`),
    // then shuts the connection down both ways, so that a call waiting on it
    // fails; the loss that follows is not told again.
    void cutConnection(const std::string& why, bool waitingOnInputMethod);

private:
    void watch();
    // After the connection ended: until the watch stops, or a wait held too
    // long ends the process.
    void watchWaits(Clock::time_point endedAt);

    int _connectionFd;
    std::string _displayName;
    MainThread _mainThread;
    std::chrono::milliseconds _stuckAfter;
    int _stopPipe[2] = {-1, -1};
    std::atomic<bool> _lossReported{false};
    std::thread _thread;
};

} // namespace keel
