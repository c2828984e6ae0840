#pragma once

// The end of the window's connection to the display, told once, whoever
// sees it first: the X server hung up (the I/O error handler says so on the
// main thread), or the connection is cut from this side. A display that
// takes no requests (its server grabbed by another program, or stopped)
// holds the main thread in an Xlib call for as long as that lasts; only a
// connection shut down under it makes the call return, and the app then
// ends through the same lost-display path (see X11ServerWait.h).

#include <atomic>
#include <string>

namespace keel {

class X11ConnectionEnd {
public:
    // For the connection `connectionFd`; `displayName` goes into the line.
    X11ConnectionEnd(int connectionFd, std::string displayName);

    // The loss line, once.
    void reportLoss();
    // Any thread: says in the loss line's place that the connection is cut
    // while the app waits on it and why (`why`), then shuts the connection
    // down both ways, so that a call waiting on it fails; the loss that
    // follows is not told again.
    void cut(const std::string& why);

private:
    int _connectionFd;
    std::string _displayName;
    std::atomic<bool> _told{false};
};

} // namespace keel
