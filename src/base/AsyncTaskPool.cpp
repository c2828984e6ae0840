/*
 * Serves three task queues, each with one worker started with its first task. enqueue picks the
 * queue by type. The worker pops a task and its callback together, runs the task outside the lock,
 * then posts the callback to the shared scheduler for the main thread. Destroying a queue stops
 * it, lets the worker drain what is queued and joins it.
 */
#include "base/AsyncTaskPool.h"

#include <new>

#include "base/Scheduler.h"

namespace keel {

AsyncTaskPool* AsyncTaskPool::getInstance() {
    // Built once, on first call, and never deleted; std::nothrow leaves it null when allocation
    // fails.
    static AsyncTaskPool* instance = new (std::nothrow) AsyncTaskPool();
    return instance;
}

AsyncTaskPool::AsyncTaskPool(ThreadPool::ThreadStarter startThread)
    : _threadTasks{ThreadTasks(startThread), ThreadTasks(startThread), ThreadTasks(startThread)} {}

bool AsyncTaskPool::enqueue(TaskType type, const TaskCallBack& callback, void* callbackParam,
                            std::function<void()> task) {
    const int index = static_cast<int>(type);
    // A cast from an out-of-range value is refused here rather than indexing past the array.
    if (index < 0 || index >= TASK_TYPE_COUNT) {
        return false;
    }
    return _threadTasks[index].enqueue(callback, callbackParam, std::move(task));
}

AsyncTaskPool::ThreadTasks::ThreadTasks(ThreadPool::ThreadStarter startThread) : _startThread(startThread) {}

AsyncTaskPool::ThreadTasks::~ThreadTasks() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Set under the lock, so a worker between its predicate check and its wait cannot miss it.
        _stop = true;
    }
    _condition.notify_all();
    // A queue that never took a task has no worker to join.
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool AsyncTaskPool::ThreadTasks::enqueue(const TaskCallBack& callback, void* callbackParam,
                                         std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) {
            return false;
        }
        // Started under the lock, so two first tasks cannot start two workers.
        if (!_thread.joinable() && (_startThread == nullptr || !_startThread(&_thread, [this] { run(); }))) {
            // Without a worker the task would never run: refuse it.
            return false;
        }
        _tasks.push(std::move(task));
        // Pushed under the same lock as the task, keeping the two queues parallel.
        _taskCallBacks.push(AsyncTaskCallBack{callback, callbackParam});
    }
    _condition.notify_one();
    return true;
}

bool AsyncTaskPool::ThreadTasks::hasWorker() {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _thread.joinable();
}

void AsyncTaskPool::ThreadTasks::run() {
    for (;;) {
        std::function<void()> task;
        AsyncTaskCallBack callback;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            // A stopping queue with tasks left keeps running them, so it drains before the worker
            // returns.
            if (_tasks.empty()) {
                return; // stopping, and every task has run
            }
            task = std::move(_tasks.front());
            _tasks.pop();
            callback = std::move(_taskCallBacks.front());
            _taskCallBacks.pop();
        }
        // An empty task still has its callback posted.
        if (task) {
            task();
        }
        task = nullptr; // the task, captures included, is over before its callback can run
        handToMainThread(std::move(callback));
    }
}

void AsyncTaskPool::ThreadTasks::handToMainThread(AsyncTaskCallBack callback) {
    if (!callback.callback) {
        return;
    }
    // Without an application scheduler there is no main thread to return to.
    std::shared_ptr<Scheduler> scheduler = Scheduler::getShared();
    if (scheduler == nullptr) {
        return;
    }
    // The callback moves into the posted function and runs on the main thread at a later update.
    scheduler->performFunctionInKeelThread(
        [callback = std::move(callback)]() { callback.callback(callback.callbackParam); });
}

} // namespace keel
