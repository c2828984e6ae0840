#pragma once

// The main thread's waits on the X server, as other threads see them. Every
// Xlib call that may wait on the server (a request written into a full
// connection, a round trip, a request to the input method's server, opening
// the display) is made inside an X11ServerWait, and around nothing else: a
// script called meanwhile keeps the loop for its own reasons.
//
// A display can hold the main thread without going: while another program
// grabs the X server, or the server is stopped, or the input method's server
// does not answer. A stop request left unanswered meanwhile has the stop
// watchdog break the wait: the connection is cut under it (the call then
// fails as on a lost display), or the display's opening is given up. Xlib
// does not return from every wait on a cut connection (it goes on waiting
// for an answer of the input method's server): the hang-up watch ends the
// process then (see X11HangUpWatch.h).

#include <chrono>
#include <string>

namespace keel {

class X11HangUpWatch;

class X11ServerWait {
public:
    using Clock = std::chrono::steady_clock;
    enum class On { Display, InputMethod };

    // On the main thread; nests.
    explicit X11ServerWait(On on = On::Display);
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

    // On the main thread: the connection a wait can be cut under (through
    // its hang-up watch), from the window's making to its last round trip;
    // null for none.
    static void setCuttableConnection(X11HangUpWatch* watch);

    // XOpenDisplay(nullptr), in a wait a stop request can break. Xlib waits
    // for the server's answer inside xcb, before there is a connection to
    // cut: the opening runs on a thread of its own, and a broken wait gives
    // it up (the thread is left to the process's end). Returns the
    // Display*, or null when it failed or was given up.
    static void* openDisplay();

private:
    bool _onInputMethod;
};

} // namespace keel
