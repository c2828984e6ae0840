#pragma once

// Where the desktop's lifecycle changes meet: window focus and closing, and
// the process signals (SIGUSR1 resigns active, SIGUSR2 becomes active,
// SIGTERM and SIGINT terminate). The app shell handles them; signals are
// taken by the stop watchdog's thread, in the order they came (those that
// wait together as LifecycleSignalReader orders them), and reach the main
// thread at the loop's next turn. Of
// the activity signals that came since the last turn only the last one
// counts: it is the state asked for now. An activity change from a signal
// may be held back a little while (see setActivityHold); frames go on
// meanwhile. A stop is never held, and it delivers a change still held
// first: the scripts hear the last state asked for before the stop came
// before the app ends; a change asked for after it is not heard.
//
// A script stuck in a loop, or a display that takes no requests, keeps the
// loop from taking a stop: the stop watchdog then ends the script or cuts
// the display's connection, and ends the process when the app still has not
// ended in time (see StopWatchdog.h).

#include <chrono>
#include <functional>
#include <optional>

#include "platform/linux/LifecycleSignalReader.h"
#include "platform/linux/StopWatchdog.h"

namespace keel {

class LinuxLifecycle {
public:
    enum class Event { ResignActive, BecomeActive, Terminate };

    // What an activity change a signal asked for waits for: keys typed into
    // the text-input box before the signal reach the box first, as they do
    // before a change the window's focus makes.
    struct ActivityHold {
        // A change was asked for (again): what it waits for is what is owed
        // now.
        std::function<void()> asked;
        // True while it waits.
        std::function<bool()> holds;
        // How long it waits at most, from the turn that first saw it.
        std::chrono::steady_clock::duration longest{};
    };

    static LinuxLifecycle& instance();

    // At the start of main, before any thread starts: every thread blocks
    // the lifecycle signals, so they wait for the watchdog's thread to read
    // them.
    static void blockSignalsInThreadsToCome();

    void setHandler(std::function<void(Event)> handler) { _handler = std::move(handler); }
    // Empty functions: no change waits.
    void setActivityHold(ActivityHold hold) { _activityHold = std::move(hold); }
    // On the main thread. A Terminate delivers the activity change asked for
    // first (see deliverAskedActivity).
    void post(Event event);
    // On the main thread, when the app ends: an activity change a signal
    // asked for and not delivered yet (held, or not seen by the loop yet) is
    // delivered now, unheld. After a Terminate nothing is: the change asked
    // for before it was delivered with it, and what came after is not for
    // the game.
    void deliverAskedActivity();
    // Installs the run-loop hook that delivers the signals and starts the
    // stop watchdog, whose thread takes them. Without that thread, the loop
    // takes them at its turns.
    void installSignalHandlers();
    // Takes the signals that wait for this thread or the process, in the
    // reader's order, as their handlers would. The watchdog's thread calls
    // it when they come.
    void takeWaitingSignals();
    // After the loop has ended, before the teardown: see StopWatchdog::stop.
    void stopWatchdog() { _watchdog.stop(); }
    // After the teardown: signals that come from now on are not taken.
    void endWatchdog() { _watchdog.end(); }

    // The isolate a stop may interrupt (null when no scripts run).
    void setScriptIsolate(v8::Isolate* isolate) { _watchdog.setIsolate(isolate); }
    // Before installSignalHandlers: a stop the app does not answer in time
    // ends the process (see StopWatchdog::ForcedEnd).
    void setForcedEnd(StopWatchdog::ForcedEnd forcedEnd) { _watchdog.setForcedEnd(std::move(forcedEnd)); }
    // What breaks a wait of the main thread on the display.
    void setWaitBreaker(StopWatchdog::WaitBreaker breaker) { _watchdog.setWaitBreaker(std::move(breaker)); }
    // The exit status of a stop by signal: 0 when the loop took it, 128 plus
    // the signal's number when a stuck script had to be ended, or a wait
    // broken, first.
    int stopExitStatus() const;
    // Any thread: a stop was asked for by a signal.
    bool isStopRequested() const { return _watchdog.stopSignal() != 0; }

private:
    LinuxLifecycle() = default;
    ~LinuxLifecycle();
    void deliverPendingSignals();
    // To the handler, as it is.
    void handle(Event event);
    // True while the activity change asked for (the request's word) waits
    // for the hold.
    bool holdsActivityChange(unsigned request);
    // Delivers the activity request (the request's word) unless it was.
    void deliverActivity(unsigned request);

    std::function<void(Event)> _handler;
    // The number of activity requests already delivered.
    unsigned _deliveredActivityRequests = 0;
    ActivityHold _activityHold;
    // A Terminate was handled since the signal handlers were installed.
    bool _terminated = false;
    // Since when an activity change asked for has been held, and the last
    // request it was held for.
    std::optional<std::chrono::steady_clock::time_point> _heldSince;
    unsigned _heldRequest = 0;
    StopWatchdog _watchdog;
    // The signals, for the watchdog's thread to take.
    LifecycleSignalReader _signals;
    // Without the watchdog's thread, the loop takes them at its turns.
    bool _signalsTakenByLoop = false;
};

} // namespace keel
