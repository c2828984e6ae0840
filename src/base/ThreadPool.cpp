#include "base/ThreadPool.h"

#include <exception>
#include <new>
#include <utility>

namespace keel {

bool ThreadPool::startSystemThread(std::thread* thread, std::function<void()> run) {
    try {
        *thread = std::thread(std::move(run));
        return true;
    } catch (const std::exception&) {
        // No thread (or room for one) now.
        return false;
    }
}

std::unique_ptr<ThreadPool> ThreadPool::newFixedThreadPool(int threadCount, ThreadStarter startThread) {
    if (threadCount < 1 || startThread == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<ThreadPool>(new (std::nothrow) ThreadPool(threadCount, startThread));
}

ThreadPool::ThreadPool(int threadCount, ThreadStarter startThread)
    : _threadCount(threadCount), _startThread(startThread) {}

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
        // Room for every slot first: a started thread is never dropped.
        _threads.reserve(static_cast<size_t>(_threadCount));
    } catch (const std::exception&) {
        return;
    }
    const int index = static_cast<int>(_threads.size());
    std::thread worker;
    if (_startThread(&worker, [this, index] { runWorker(index); })) {
        _threads.push_back(std::move(worker));
    }
    // Else the task waits for a worker there is, or is refused.
}

bool ThreadPool::pushTask(const std::function<void(int)>& task, TaskType type) {
    // Pushed under the wake mutex, as the refusal below is: a task taken
    // back is the last one pushed. Notifying under it closes the gap between
    // a worker finding the queue empty and starting to wait.
    std::lock_guard<std::mutex> lock(_wakeMutex);
    try {
        std::lock_guard<std::mutex> tasks(_taskMutex);
        _tasks.push_back(Task{type, task});
    } catch (const std::exception&) {
        return false;
    }
    startWorkerIfNeeded();
    if (_threads.empty()) {
        // No worker, and none could start: it would wait for good.
        std::lock_guard<std::mutex> tasks(_taskMutex);
        _tasks.pop_back();
        return false;
    }
    _wakeCondition.notify_one();
    return true;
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
