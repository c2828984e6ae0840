#include "base/ThreadPool.h"

#include <exception>
#include <new>

namespace keel {

std::unique_ptr<ThreadPool> ThreadPool::newFixedThreadPool(int threadCount) {
    if (threadCount < 1) {
        return nullptr;
    }
    return std::unique_ptr<ThreadPool>(new (std::nothrow) ThreadPool(threadCount));
}

ThreadPool::ThreadPool(int threadCount) : _threadCount(threadCount) {}

ThreadPool::~ThreadPool() {
    stop();
}

int ThreadPool::getStartedThreadCount() {
    std::lock_guard<std::mutex> lock(_wakeMutex);
    return static_cast<int>(_threads.size());
}

void ThreadPool::startWorkerIfNeeded() {
    if (_isDone.load() || static_cast<int>(_threads.size()) >= _threadCount) {
        return;
    }
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        queued = _tasks.size();
    }
    // A waiting worker takes a queued task; busy ones take the rest later.
    if (queued <= static_cast<size_t>(_waitingWorkers)) {
        return;
    }
    try {
        _threads.emplace_back(&ThreadPool::runWorker, this, static_cast<int>(_threads.size()));
    } catch (const std::exception&) {
        // No thread (or room for one) now: the task waits for a worker.
    }
}

void ThreadPool::pushTask(const std::function<void(int)>& task, TaskType type) {
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        _tasks.push_back(Task{type, task});
    }
    // Notifying under the wake mutex closes the gap between a worker finding
    // the queue empty and starting to wait.
    std::lock_guard<std::mutex> lock(_wakeMutex);
    startWorkerIfNeeded();
    _wakeCondition.notify_one();
}

bool ThreadPool::popTask(Task* task) {
    std::lock_guard<std::mutex> lock(_taskMutex);
    if (_tasks.empty()) {
        return false;
    }
    *task = std::move(_tasks.front());
    _tasks.pop_front();
    return true;
}

void ThreadPool::runWorker(int index) {
    Task task;
    bool hasTask = popTask(&task);
    for (;;) {
        while (hasTask) {
            task.callback(index);
            task = Task{}; // the finished task's captures go now, not at the next wait
            hasTask = popTask(&task);
        }

        std::unique_lock<std::mutex> lock(_wakeMutex);
        hasTask = popTask(&task);
        while (!hasTask && !_isDone.load()) {
            ++_waitingWorkers;
            _wakeCondition.wait(lock);
            --_waitingWorkers;
            hasTask = popTask(&task);
        }
        if (!hasTask) {
            return; // done, and nothing is left to run
        }
    }
}

void ThreadPool::stop() {
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        if (_isDone.load()) {
            return;
        }
        _isDone.store(true);
        _wakeCondition.notify_all();
    }
    // No worker starts once the pool is done: the list is complete.
    for (std::thread& thread : _threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        _threads.clear();
    }

    // Workers drain the queue before they end; only tasks pushed while the
    // pool was being destroyed can remain.
    std::deque<Task> leftover;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        leftover.swap(_tasks);
    }
}

} // namespace keel
