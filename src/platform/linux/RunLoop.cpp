#include "platform/linux/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace keel {

namespace {
void signalWakeup(int fd) {
    const uint64_t one = 1;
    if (fd >= 0) {
        ssize_t written = write(fd, &one, sizeof(one));
        (void)written;
    }
}
} // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() : _wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void RunLoop::dispatchAsync(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    // The loop's own thread sees its tasks on the next turn; waking the wait
    // for them would make a task that queues itself spin.
    if (std::this_thread::get_id() != _loopThread) {
        signalWakeup(_wakeFd);
    }
}

void RunLoop::startDisplayLink(int fps, std::function<void()> frame) {
    _frame = std::move(frame);
    _period = fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))
                      : Clock::duration::zero();
    _linkRunning = fps > 0;
    _nextFrame = Clock::now();
}

void RunLoop::stopDisplayLink() {
    _linkRunning = false;
    _frame = nullptr;
}

void RunLoop::setEventSource(std::function<bool()> poll, int fileDescriptor) {
    _pollEvents = std::move(poll);
    _eventFd = fileDescriptor;
}

void RunLoop::watchDescriptor(int fileDescriptor) {
    if (fileDescriptor >= 0) {
        _watchedFds.push_back(fileDescriptor);
    }
}

void RunLoop::unwatchDescriptor(int fileDescriptor) {
    _watchedFds.erase(std::remove(_watchedFds.begin(), _watchedFds.end(), fileDescriptor), _watchedFds.end());
}

void RunLoop::quit(int status) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = true;
        _exitStatus = status;
    }
    signalWakeup(_wakeFd);
}

void RunLoop::runQueuedTasks() {
    // Only what was queued before this turn: a task that queues itself again
    // waits for the next turn.
    // An empty vector holds no memory: a turn with nothing queued (most of
    // them, a frame's included) allocates nothing.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        tasks.swap(_tasks);
    }
    for (size_t i = 0; i < tasks.size() && !_quit; ++i) {
        std::function<void()> task = std::move(tasks[i]);
        task();
    }
}

void RunLoop::runDueFrame() {
    if (!_linkRunning || _quit) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now < _nextFrame) {
        return;
    }
    // A late frame does not make the next ones come faster to catch up.
    _nextFrame += _period;
    if (_nextFrame < now) {
        _nextFrame = now + _period;
    }
    std::function<void()> frame = _frame;
    if (frame) {
        frame();
    }
}

void RunLoop::wakeUp() {
    signalWakeup(_wakeFd);
}

void RunLoop::runOnce() {
    if (_turnHandler) {
        _turnHandler();
    }
    if (_pollEvents) {
        _pollEvents();
    }
    runQueuedTasks();
    runDueFrame();
}

void RunLoop::waitForWork() {
    // Sleep until the next frame is due, a new task arrives or the window has
    // events. Tasks left from this turn (a start waiting for its view) are
    // looked at again after at most one frame period: no spinning.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(100);
    if (_linkRunning) {
        deadline = _nextFrame;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_quit) {
            return;
        }
        if (!_tasks.empty()) {
            deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(16));
        }
    }
    // To the nanosecond: a wait in whole milliseconds would end up to a
    // millisecond before the frame is due, and the loop would turn without
    // a pause until it is, every frame.
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (wait <= 0) {
        return;
    }
    const timespec timeout{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    // Kept from wait to wait: a wait allocates nothing.
    _pollFds.clear();
    _pollFds.push_back({_wakeFd, POLLIN, 0});
    if (_eventFd >= 0) {
        _pollFds.push_back({_eventFd, POLLIN, 0});
    }
    for (const int fd : _watchedFds) {
        _pollFds.push_back({fd, POLLIN, 0});
    }
    ppoll(_pollFds.data(), _pollFds.size(), &timeout, nullptr);
    // Drain the wakeup counter; the tasks themselves are in the queue.
    uint64_t count = 0;
    ssize_t drained = read(_wakeFd, &count, sizeof(count));
    (void)drained;
}

int RunLoop::run() {
    _loopThread = std::this_thread::get_id();
    while (!_quit) {
        runOnce();
        if (!_quit) {
            waitForWork();
        }
    }
    // Ready to run again: the request to end is answered.
    std::lock_guard<std::mutex> lock(_mutex);
    _quit = false;
    return _exitStatus;
}

} // namespace keel
