#include "platform/linux/LinuxLifecycle.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

constexpr int kLifecycleSignals[] = {SIGUSR1, SIGUSR2, SIGTERM, SIGINT};

sigset_t lifecycleSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : kLifecycleSignals) {
        sigaddset(&signals, number);
    }
    return signals;
}

// Written by the signal handler, read on the main thread. Activity requests
// are one word, so the last one wins: the number of requests so far shifted
// left, and 1 for active or 0 for inactive.
std::atomic<unsigned> s_activityRequest{0};
// A stop the loop has not taken yet: kStopAsked with the activity request
// as it was when the stop came, so that the loop delivers what was asked
// before it and nothing asked after it. Zero when there is none.
constexpr uint64_t kStopAsked = uint64_t{1} << 32;
std::atomic<uint64_t> s_stopRequest{0};
std::atomic<StopWatchdog*> s_watchdog{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<StopWatchdog*>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

unsigned activityAtStop(uint64_t stop) {
    return static_cast<unsigned>(stop & (kStopAsked - 1));
}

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
        // The first stop counts; a second one only hurries the watchdog.
        uint64_t none = 0;
        s_stopRequest.compare_exchange_strong(none, kStopAsked | s_activityRequest.load());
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

void LinuxLifecycle::blockSignalsInThreadsToCome() {
    // Threads inherit the mask of the thread that starts them.
    const sigset_t signals = lifecycleSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
    // Everything a signal reaches exists before the first one is taken.
    RunLoop::main().setTurnHandler([this] { deliverPendingSignals(); });
    s_watchdog.store(&_watchdog);
    const sigset_t signals = lifecycleSignals();
    struct sigaction action {};
    action.sa_handler = onSignal;
    // One handler at a time, where a thread takes them by handler (the
    // main thread without the watchdog's): a resume that comes during a
    // pause's handler waits for it.
    action.sa_mask = signals;
    for (int number : kLifecycleSignals) {
        sigaction(number, &action, nullptr);
    }
    // The watchdog's thread takes them, every thread blocking them: those
    // that waited together in the order the app acts on them.
    if (_signals.open(signals)) {
        _watchdog.setInputWatch(_signals.descriptor(), [this] { takeWaitingSignals(); });
    }
    if (!_watchdog.start()) {
        fprintf(stderr, "keel: the stop watchdog could not start: a stop is taken at the loop's next turn only\n");
        fflush(stderr);
    }
    RunLoop::main().unwatchDescriptor(_signals.descriptor());
    _signalsTakenByLoop = !_watchdog.isRunning() && _signals.descriptor() >= 0;
    if (_signalsTakenByLoop) {
        // No thread watches them: the loop does, at its turns, in the same
        // order; a signal ends its wait.
        RunLoop::main().watchDescriptor(_signals.descriptor());
    } else if (_signals.descriptor() < 0) {
        // Taken by this thread then, by their handlers, and by threads it
        // starts from now on.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

void LinuxLifecycle::takeWaitingSignals() {
    for (int number : _signals.takeWaiting()) {
        onSignal(number);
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
    // Nothing new, or older than what was delivered.
    if ((request >> 1) <= _deliveredActivityRequests) {
        return;
    }
    _deliveredActivityRequests = request >> 1;
    _heldSince.reset();
    handle((request & 1u) != 0 ? Event::BecomeActive : Event::ResignActive);
}

void LinuxLifecycle::deliverAskedActivity() {
    if (!_terminated) {
        // Read in this order for the same reason as at a turn (below).
        const unsigned activity = s_activityRequest.load();
        const uint64_t stop = s_stopRequest.load();
        deliverActivity(stop != 0 ? activityAtStop(stop) : activity);
    }
}

void LinuxLifecycle::deliverPendingSignals() {
    if (_signalsTakenByLoop) {
        takeWaitingSignals();
    }
    // The activity first: a stop that came after it was read is seen, and
    // a change asked for after a stop is not taken for one before it.
    const unsigned activity = s_activityRequest.load();
    const uint64_t stop = s_stopRequest.exchange(0);
    if (stop != 0) {
        // Before the loop answers: a pause handler stuck in a loop is still
        // the watchdog's to end.
        deliverActivity(activityAtStop(stop));
        _watchdog.acknowledge();
        handle(Event::Terminate);
    } else if ((activity >> 1) != _deliveredActivityRequests && !holdsActivityChange(activity)) {
        deliverActivity(activity);
    }
}

} // namespace keel
