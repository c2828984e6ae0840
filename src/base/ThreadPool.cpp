#include "base/ThreadPool.h"

#include <new>
#include <system_error>

namespace keel {

std::unique_ptr<ThreadPool> ThreadPool::newFixedThreadPool(int threadCount) {
    if (threadCount < 1) {
        return nullptr;
    }
    std::unique_ptr<ThreadPool> pool(new (std::nothrow) ThreadPool(threadCount));
    if (pool == nullptr || !pool->startWorkers()) {
        return nullptr; // the destructor joins whatever did start
    }
    return pool;
}

ThreadPool::ThreadPool(int threadCount) : _threadCount(threadCount) {}

ThreadPool::~ThreadPool() {
    stop();
}

bool ThreadPool::startWorkers() {
    _threads.reserve(static_cast<size_t>(_threadCount));
    for (int index = 0; index < _threadCount; ++index) {
        try {
            _threads.emplace_back(&ThreadPool::runWorker, this, index);
        } catch (const std::system_error&) {
            return false;
        }
    }
    return true;
}

void ThreadPool::pushTask(const std::function<void(int)>& task, TaskType type) {
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        _tasks.push_back(Task{type, task});
    }
    // Notifying under the wake mutex closes the gap between a worker finding
    // the queue empty and starting to wait.
    std::lock_guard<std::mutex> lock(_wakeMutex);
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
            _wakeCondition.wait(lock);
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
    for (std::thread& thread : _threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    _threads.clear();

    // Workers drain the queue before they end; only tasks pushed while the
    // pool was being destroyed can remain.
    std::deque<Task> leftover;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        leftover.swap(_tasks);
    }
}

} // namespace keel
