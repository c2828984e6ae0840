#include "platform/linux/LinuxLifecycle.h"

#include <csignal>

#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

// Set by the signal handler, read on the main thread.
volatile sig_atomic_t s_resignPending = 0;
volatile sig_atomic_t s_becomePending = 0;
volatile sig_atomic_t s_terminatePending = 0;

void onSignal(int number) {
    if (number == SIGUSR1) {
        s_resignPending = 1;
    } else if (number == SIGUSR2) {
        s_becomePending = 1;
    } else {
        s_terminatePending = 1;
    }
    RunLoop::main().wakeUp();
}

} // namespace

LinuxLifecycle& LinuxLifecycle::instance() {
    static LinuxLifecycle lifecycle;
    return lifecycle;
}

void LinuxLifecycle::post(Event event) {
    if (_handler) {
        _handler(event);
    } else if (event == Event::Terminate) {
        RunLoop::main().quit(0);
    }
}

void LinuxLifecycle::installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) {
        sigaction(number, &action, nullptr);
    }
    RunLoop::main().setTurnHandler([this] { deliverPendingSignals(); });
}

void LinuxLifecycle::deliverPendingSignals() {
    if (s_resignPending) {
        s_resignPending = 0;
        post(Event::ResignActive);
    }
    if (s_becomePending) {
        s_becomePending = 0;
        post(Event::BecomeActive);
    }
    if (s_terminatePending) {
        s_terminatePending = 0;
        post(Event::Terminate);
    }
}

} // namespace keel
