/*
 * Keeps one thread on which the lifecycle signals are unblocked. It sleeps in poll on an eventfd,
 * so each signal's handler runs there and breaks the wait. end() writes the eventfd to wake it,
 * joins it and closes the descriptor.
 */
#include "platform/linux/LifecycleSignalThread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/ThreadPool.h"

namespace keel {

LifecycleSignalThread::~LifecycleSignalThread() {
    end();
}

bool LifecycleSignalThread::start(const sigset_t& signals) {
    if (_thread.joinable()) {
        return true;
    }
    if (_wakeFd < 0) {
        _wakeFd = eventfd(0, EFD_CLOEXEC);
        if (_wakeFd < 0) {
            return false;
        }
    }
    return ThreadPool::startSystemThread(&_thread, [this, signals] { run(signals); });
}

void LifecycleSignalThread::end() {
    if (_thread.joinable()) {
        const uint64_t one = 1;
        // Retried on EINTR: without this write, poll waits with no timeout and join never returns.
        while (write(_wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        _thread.join();
    }
    if (_wakeFd >= 0) {
        close(_wakeFd);
        _wakeFd = -1;
    }
}

void LifecycleSignalThread::run(sigset_t signals) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    // The handlers run here, between the waits; each one breaks the wait.
    pollfd wake = {_wakeFd, POLLIN, 0};
    while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

} // namespace keel
