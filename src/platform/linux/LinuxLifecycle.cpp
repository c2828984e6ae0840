#include "platform/linux/LinuxLifecycle.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

// Written by the signal handler, read on the main thread. Activity requests
// are one word, so the last one wins whatever thread took the signal: the
// number of requests so far shifted left, and 1 for active or 0 for inactive.
std::atomic<unsigned> s_activityRequest{0};
std::atomic<bool> s_terminatePending{false};
std::atomic<StopWatchdog*> s_watchdog{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<StopWatchdog*>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

void requestActivity(bool active) {
    unsigned current = s_activityRequest.load();
    unsigned next = 0;
    do {
        next = (((current >> 1) + 1) << 1) | (active ? 1u : 0u);
    } while (!s_activityRequest.compare_exchange_weak(current, next));
}

void onSignal(int number) {
    // The wake-ups write to file descriptors: the interrupted code keeps its errno.
    const int savedErrno = errno;
    if (number == SIGUSR1) {
        requestActivity(false);
    } else if (number == SIGUSR2) {
        requestActivity(true);
    } else {
        s_terminatePending.store(true);
        if (StopWatchdog* watchdog = s_watchdog.load()) {
            watchdog->request(number);
        }
    }
    RunLoop::main().wakeUp();
    errno = savedErrno;
}

} // namespace

LinuxLifecycle& LinuxLifecycle::instance() {
    static LinuxLifecycle lifecycle;
    return lifecycle;
}

LinuxLifecycle::~LinuxLifecycle() {
    s_watchdog.store(nullptr);
}

void LinuxLifecycle::post(Event event) {
    if (event == Event::Terminate) {
        deliverAskedActivity();
    }
    handle(event);
}

void LinuxLifecycle::handle(Event event) {
    _terminated = _terminated || event == Event::Terminate;
    if (_handler) {
        _handler(event);
    } else if (event == Event::Terminate) {
        RunLoop::main().quit(0);
    }
}

void LinuxLifecycle::installSignalHandlers() {
    _terminated = false;
    // Everything the handler reaches exists before the first signal comes.
    RunLoop::main().setTurnHandler([this] { deliverPendingSignals(); });
    if (!_watchdog.start()) {
        fprintf(stderr, "keel: the stop watchdog could not start: a stop is taken at the loop's next turn only\n");
        fflush(stderr);
    }
    s_watchdog.store(&_watchdog);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) {
        sigaction(number, &action, nullptr);
    }
}

bool LinuxLifecycle::holdsActivityChange(unsigned request) {
    const auto now = std::chrono::steady_clock::now();
    if (!_heldSince || request != _heldRequest) {
        if (!_heldSince) {
            _heldSince = now;
        }
        _heldRequest = request;
        if (_activityHold.asked) {
            _activityHold.asked();
        }
    }
    if (_activityHold.holds && now - *_heldSince < _activityHold.longest && _activityHold.holds()) {
        return true;
    }
    _heldSince.reset();
    return false;
}

int LinuxLifecycle::stopExitStatus() const {
    return _watchdog.hasInterrupted() ? 128 + _watchdog.stopSignal() : 0;
}

void LinuxLifecycle::deliverActivity(unsigned request) {
    if ((request >> 1) == _deliveredActivityRequests) {
        return;
    }
    _deliveredActivityRequests = request >> 1;
    _heldSince.reset();
    handle((request & 1u) != 0 ? Event::BecomeActive : Event::ResignActive);
}

void LinuxLifecycle::deliverAskedActivity() {
    if (!_terminated) {
        deliverActivity(s_activityRequest.load());
    }
}

void LinuxLifecycle::deliverPendingSignals() {
    // The stop first: an activity signal sent before it is then seen.
    const bool stopping = s_terminatePending.exchange(false);
    const unsigned activity = s_activityRequest.load();
    if (stopping) {
        // Before the loop answers: a pause handler stuck in a loop is still
        // the watchdog's to end.
        deliverActivity(activity);
        _watchdog.acknowledge();
        handle(Event::Terminate);
    } else if ((activity >> 1) != _deliveredActivityRequests && !holdsActivityChange(activity)) {
        deliverActivity(activity);
    }
}

} // namespace keel
