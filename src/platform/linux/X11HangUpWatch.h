#pragma once

// A last resort for a display that goes away: a thread watches the X
// connection and, once the server has hung up, gives the app some seconds to end
// as it does on its own (the I/O error handler, then an orderly end). When
// the app is still there after that, the main thread is stuck inside some
// call that does not return on a broken connection, and the watch ends the
// process with the reason.
//
// It also ends the connection from this side when asked: a display that
// takes no requests (its server grabbed by another program, or stopped)
// holds the main thread in an Xlib call for as long as that lasts, and only
// a connection shut down under it makes the call return, through the same
// lost-display path.

#include <atomic>
#include <string>
#include <thread>

namespace keel {

class X11HangUpWatch {
public:
    // An app whose server hung up ends by itself well within this (V8's
    // teardown included).
    static constexpr int kGraceMilliseconds = 5000;

    // Watches `connectionFd`; `displayName` goes into the reason.
    X11HangUpWatch(int connectionFd, std::string displayName, int graceMilliseconds = kGraceMilliseconds);
    // Stops watching; before the connection is closed.
    ~X11HangUpWatch();
    X11HangUpWatch(const X11HangUpWatch&) = delete;
    X11HangUpWatch& operator=(const X11HangUpWatch&) = delete;

    // The reason line, printed once, whoever sees the loss first.
    void reportLoss();
    // Any thread: says in the reason's place that the connection is cut
    // while the app waits on it, and why (`why`), then shuts the connection
    // down both ways, so that a call waiting on it fails; the loss that
    // follows is not told again.
    void cutConnection(const std::string& why);

private:
    void watch();

    int _connectionFd;
    std::string _displayName;
    int _graceMilliseconds;
    int _stopPipe[2] = {-1, -1};
    std::atomic<bool> _lossReported{false};
    std::thread _thread;
};

} // namespace keel
