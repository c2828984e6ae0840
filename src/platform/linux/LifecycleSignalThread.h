#pragma once

// The one thread that takes the lifecycle signals. A signal sent to the
// process goes to any thread that does not block it, so a stop could be
// taken by one thread while a pause sent before it is still in its handler
// on another. Here the main thread blocks the signals before it starts any
// other thread (threads inherit the mask, those that libraries start
// included), and only this thread unblocks them: the signals are taken one
// at a time, in the order they came. Handlers that block each other while
// they run keep that order when several come at once.

#include <signal.h>

#include <thread>

namespace keel {

class LifecycleSignalThread {
public:
    LifecycleSignalThread() = default;
    ~LifecycleSignalThread();
    LifecycleSignalThread(const LifecycleSignalThread&) = delete;
    LifecycleSignalThread& operator=(const LifecycleSignalThread&) = delete;

    // Starts the thread that takes `signals`; false when it could not be
    // started. Nothing is done when it runs already.
    bool start(const sigset_t& signals);
    // Ends the thread: the signals wait, blocked, from now on.
    void end();

private:
    void run(sigset_t signals);

    // Wakes the thread to end it.
    int _wakeFd = -1;
    std::thread _thread;
};

} // namespace keel
