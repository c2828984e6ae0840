#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

#include "base/ThreadPool.h"

namespace keel {

// Three single-thread task queues, one per task type, for the process. Each
// queue runs its tasks one after another in enqueue order; after each task its
// callback is handed to the shared scheduler's queue, so callbacks run on the
// main thread, in the same order, at a later update. Queues of different types
// run in parallel. A queue starts its worker with its first task, through a
// ThreadPool::ThreadStarter (tests make it fail as the system does when the
// process has no thread left).
class AsyncTaskPool {
public:
    enum class TaskType : int {
        IO = 0,
        NETWORK = 1,
        OTHER = 2,
    };
    static constexpr int TASK_TYPE_COUNT = 3;

    using TaskCallBack = std::function<void(void*)>;

    // Created on first use and never destroyed; null only when it cannot be
    // allocated.
    static AsyncTaskPool* getInstance();

    // The process's is getInstance(); one of its own is for tests.
    explicit AsyncTaskPool(ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
    // Lets each queue finish its tasks, then joins the workers.
    ~AsyncTaskPool() = default;
    AsyncTaskPool(const AsyncTaskPool&) = delete;
    AsyncTaskPool& operator=(const AsyncTaskPool&) = delete;

    // Any thread. `callback(callbackParam)` runs on the main thread after
    // `task` has finished on the queue's worker. False when the task is
    // refused (see ThreadTasks::enqueue; unknown types are refused too):
    // neither it nor its callback will run, and the caller answers for it.
    bool enqueue(TaskType type, const TaskCallBack& callback, void* callbackParam, std::function<void()> task);

    // One queue with its worker thread.
    class ThreadTasks {
    public:
        explicit ThreadTasks(ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
        // Lets the worker finish every queued task, then joins it.
        ~ThreadTasks();
        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        // False, queueing nothing, once the queue is stopping, or when it
        // has no worker and none could be started (the process may have no
        // thread left): the task would never run. A later task tries to
        // start the worker again.
        bool enqueue(const TaskCallBack& callback, void* callbackParam, std::function<void()> task);
        // Whether the worker has been started (by the first task).
        bool hasWorker();

    private:
        struct AsyncTaskCallBack {
            TaskCallBack callback;
            void* callbackParam = nullptr;
        };

        void run();
        static void handToMainThread(AsyncTaskCallBack callback);

        const ThreadPool::ThreadStarter _startThread;
        std::thread _thread;
        std::queue<std::function<void()>> _tasks;
        std::queue<AsyncTaskCallBack> _taskCallBacks; // parallel to _tasks
        std::mutex _queueMutex;                       // guards both queues, _stop and _thread's start
        std::condition_variable _condition;
        bool _stop = false;
    };

private:
    ThreadTasks _threadTasks[TASK_TYPE_COUNT];
};

} // namespace keel
