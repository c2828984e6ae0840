#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace keel {

// A fixed number of worker threads serving one first-in, first-out queue.
// Tasks start in push order, up to one per worker at a time, and get the index
// of the worker that runs them. Results reach the main thread only when a task
// posts them to the scheduler itself.
//
// Workers start on first use: a push starts one more (up to the count) when
// more tasks are queued than workers wait for them, so a pool nobody uses
// costs no thread.
//
// Destroying the pool lets the workers finish every queued task, then joins
// them. It must not be destroyed from one of its own tasks.
//
// Workers are started through a ThreadStarter, so tests can make the start
// fail as the system does when the process has no thread left.
class ThreadPool {
public:
    // Carried with each task; the pool itself does not look at it.
    enum class TaskType : int32_t {
        DEFAULT = 0,
    };

    // Runs `run` on a new thread, held in `thread`; false when no thread
    // could be started.
    using ThreadStarter = bool (*)(std::thread* thread, std::function<void()> run);
    // The system's: a std::thread.
    static bool startSystemThread(std::thread* thread, std::function<void()> run);

    // Null when `threadCount` is below 1 or the pool cannot be allocated.
    static std::unique_ptr<ThreadPool> newFixedThreadPool(int threadCount,
                                                          ThreadStarter startThread = startSystemThread);

    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Any thread. A worker that cannot be started leaves the task queued for
    // the workers there are. False when there are none and none could be
    // started (or the pool has stopped): the task is not queued, and its
    // caller answers for it.
    bool pushTask(const std::function<void(int)>& task, TaskType type = TaskType::DEFAULT);

    // The most workers the pool runs.
    int getThreadCount() const { return _threadCount; }
    // The workers started so far.
    int getStartedThreadCount();

private:
    struct Task {
        TaskType type = TaskType::DEFAULT;
        std::function<void(int)> callback;
    };

    ThreadPool(int threadCount, ThreadStarter startThread);
    // Under _wakeMutex.
    void startWorkerIfNeeded();
    void stop();
    void runWorker(int index);
    bool popTask(Task* task);

    std::vector<std::thread> _threads; // one slot per started worker index, under _wakeMutex

    std::deque<Task> _tasks;
    std::mutex _taskMutex; // guards _tasks

    std::atomic<bool> _isDone{false};

    // Waiting workers sleep here. Lock order: _wakeMutex, then _taskMutex.
    std::mutex _wakeMutex;
    std::condition_variable _wakeCondition;
    int _waitingWorkers = 0; // under _wakeMutex

    int _threadCount;
    ThreadStarter _startThread;
};

} // namespace keel
