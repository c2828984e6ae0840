#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace keel {

// Three single-thread task queues, one per task type, for the process. Each
// queue runs its tasks one after another in enqueue order; after each task its
// callback is handed to the shared scheduler's queue, so callbacks run on the
// main thread, in the same order, at a later update. Queues of different types
// run in parallel. A queue starts its worker with its first task.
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

    // Any thread. `callback(callbackParam)` runs on the main thread after
    // `task` has finished on the queue's worker. Unknown types queue nothing.
    void enqueue(TaskType type, const TaskCallBack& callback, void* callbackParam, std::function<void()> task);

    // One queue with its worker thread.
    class ThreadTasks {
    public:
        ThreadTasks() = default;
        // Lets the worker finish every queued task, then joins it.
        ~ThreadTasks();
        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        // Queues nothing once the queue is stopping, nor when its worker
        // cannot be started.
        void enqueue(const TaskCallBack& callback, void* callbackParam, std::function<void()> task);
        // Whether the worker has been started (by the first task).
        bool hasWorker();

    private:
        struct AsyncTaskCallBack {
            TaskCallBack callback;
            void* callbackParam = nullptr;
        };

        void run();
        static void handToMainThread(AsyncTaskCallBack callback);

        std::thread _thread;
        std::queue<std::function<void()>> _tasks;
        std::queue<AsyncTaskCallBack> _taskCallBacks; // parallel to _tasks
        std::mutex _queueMutex;                       // guards both queues, _stop and _thread's start
        std::condition_variable _condition;
        bool _stop = false;
    };

private:
    AsyncTaskPool() = default;
    ~AsyncTaskPool() = default;

    ThreadTasks _threadTasks[TASK_TYPE_COUNT];
};

} // namespace keel
