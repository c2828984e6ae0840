#pragma once

// The main thread's waits on the X server, as other threads see them. Every
// Xlib or XCB call that may wait on the server (a request written into a
// full connection, a round trip, opening the display) is made inside an
// X11ServerWait, and around nothing else: a script called meanwhile keeps
// the loop for its own reasons.
//
// A display can hold the main thread without going: while another program
// grabs the X server, or the server is stopped. A stop request left
// unanswered meanwhile has the stop watchdog break the wait: the window's
// connection is cut under it, with the other connections the app has to the
// display (the input method's), and the call then fails as on a lost
// display; or the display's opening is given up.

#include <chrono>
#include <string>

#include "base/ThreadPool.h"

namespace keel {

class X11ConnectionEnd;

class X11ServerWait {
public:
    using Clock = std::chrono::steady_clock;

    // On the main thread; nests.
    X11ServerWait();
    ~X11ServerWait();
    X11ServerWait(const X11ServerWait&) = delete;
    X11ServerWait& operator=(const X11ServerWait&) = delete;

    // Any thread: when the main thread's outermost wait now began, which
    // also tells one wait from the next; Clock::time_point() when it waits
    // on nothing.
    static Clock::time_point heldSince();
    // Any thread: breaks the wait that began at `since` when the main thread
    // is still in it, with one line that says what held it and why (`why`).
    // True when it was broken now; a connection is cut once.
    static bool breakWait(Clock::time_point since, const std::string& why);

    // On the main thread: the window's connection a wait can be cut under,
    // from the window's making to its last round trip; null for none.
    static void setCuttableConnection(X11ConnectionEnd* connection);
    // On the main thread: another connection to the display, shut down with
    // the window's, from when it is made until before it is closed.
    static void addCuttableConnection(int connectionFd);
    static void removeCuttableConnection(int connectionFd);

    // XOpenDisplay(nullptr), in a wait a stop request can break. Xlib waits
    // for the server's answer inside xcb, before there is a connection to
    // cut: the opening runs on a thread of its own (started through
    // `startThread`), and a broken wait gives it up (the thread is left to
    // the process's end). With no thread to be had, the display is opened
    // here, in a wait nothing breaks. Returns the Display*, or null when it
    // failed or was given up.
    static void* openDisplay(ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
};

} // namespace keel
