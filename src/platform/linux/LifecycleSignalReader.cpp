#include "platform/linux/LifecycleSignalReader.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace keel {

namespace {

// Where a signal goes among those that waited together: a pause or a resume
// before a stop, as it came before the stop was taken; with no stop, the
// pause first, as the kernel gives it.
int takingRank(int number) {
    switch (number) {
    case SIGUSR1:
        return 0;
    case SIGUSR2:
        return 1;
    default:
        return 2;
    }
}

bool isStop(int number) {
    return number != SIGUSR1 && number != SIGUSR2;
}

} // namespace

LifecycleSignalReader::~LifecycleSignalReader() {
    if (_descriptor >= 0) {
        close(_descriptor);
    }
}

bool LifecycleSignalReader::open(const sigset_t& signals) {
    if (_descriptor < 0) {
        _descriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    return _descriptor >= 0;
}

std::vector<int> LifecycleSignalReader::takeWaiting() {
    std::vector<int> waiting;
    if (_descriptor < 0) {
        return waiting;
    }
    // One read takes every signal that waits at this instant (the kernel
    // keeps one of each kind): they waited together. A signal that comes
    // after it is the next read's, and is acted on after these.
    signalfd_siginfo taken[8];
    ssize_t length = 0;
    do {
        length = read(_descriptor, taken, sizeof taken);
    } while (length < 0 && errno == EINTR);
    for (ssize_t i = 0; length > 0 && i < length / static_cast<ssize_t>(sizeof taken[0]); ++i) {
        waiting.push_back(static_cast<int>(taken[i].ssi_signo));
    }
    return inTakingOrder(std::move(waiting));
}

std::vector<int> LifecycleSignalReader::inTakingOrder(std::vector<int> waiting) {
    if (std::any_of(waiting.begin(), waiting.end(), isStop)) {
        // A resume that waits with a stop may have come before or after it;
        // taken, it would hide a pause asked before it that the scripts have
        // not heard yet. An onPause too many costs a game nothing, one
        // missed may lose its save: the resume is not taken.
        waiting.erase(std::remove(waiting.begin(), waiting.end(), SIGUSR2), waiting.end());
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](int a, int b) { return takingRank(a) < takingRank(b); });
    return waiting;
}

} // namespace keel
