#pragma once

// Where the desktop's lifecycle changes meet: window focus and closing, and
// the process signals (SIGUSR1 resigns active, SIGUSR2 becomes active,
// SIGTERM and SIGINT terminate). The app shell handles them; signals are
// taken from their handler to the main thread at the loop's next turn.

#include <functional>

namespace keel {

class LinuxLifecycle {
public:
    enum class Event { ResignActive, BecomeActive, Terminate };

    static LinuxLifecycle& instance();

    void setHandler(std::function<void(Event)> handler) { _handler = std::move(handler); }
    // On the main thread.
    void post(Event event);
    // Installs the signal handlers and the run-loop hook that delivers them.
    void installSignalHandlers();

private:
    LinuxLifecycle() = default;
    void deliverPendingSignals();

    std::function<void(Event)> _handler;
};

} // namespace keel
