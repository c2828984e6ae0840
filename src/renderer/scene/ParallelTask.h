#pragma once

// Runs lists of tasks on worker threads of a thread pool: one list per
// worker, started together by beginAllTasks and awaited by waitAllTasks. The
// render flow hands half of a large matrix pass to it while the calling
// thread does the other half.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace keel {

class ThreadPool;

namespace renderer {

class ParallelTask {
public:
    // Gets the index of its list.
    using Task = std::function<void(int)>;

    ParallelTask();
    virtual ~ParallelTask();
    ParallelTask(const ParallelTask&) = delete;
    ParallelTask& operator=(const ParallelTask&) = delete;

    // `count` task lists, each run by a worker of a pool of `count` threads
    // (started on first use).
    void init(int count);
    // Appends to list `index`; an index outside the lists is ignored.
    void pushTask(int index, const Task& task);
    // Starts every list once (after a run still going has ended).
    void beginAllTasks();
    // Returns when every list started has run.
    void waitAllTasks();
    // Waits for a run still going, stops the workers and drops the lists.
    void stopAllTasks();
    int getThreadCount() const { return _threadCount; }

private:
    void runList(int index);
    bool allDone() const;

    std::vector<std::vector<Task>> _taskLists;
    std::unique_ptr<ThreadPool> _pool;
    // Per list, under _mutex: 0 run requested, 1 waiting or done.
    std::vector<uint8_t> _runFlags;
    bool _finished = true;
    std::mutex _mutex;
    std::condition_variable _condition;
    int _threadCount = 0;
};

} // namespace renderer
} // namespace keel
