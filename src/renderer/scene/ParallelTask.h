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

#include "base/ThreadPool.h"

namespace keel {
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
    // (started on first use, through `startThread`).
    void init(int count, ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
    // Appends to list `index`; an index outside the lists is ignored.
    void pushTask(int index, const Task& task);
    // Starts every list once (after a run still going has ended); a list
    // no worker can take runs here.
    void beginAllTasks();
    // Runs here, one after the other, the lists of this run that no worker
    // has begun yet (a worker kept off the processor would otherwise hold
    // the caller up); a worker that comes later finds them done.
    void takeOverPendingTasks();
    // Returns when every list started has run.
    void waitAllTasks();
    // Waits for a run still going, stops the workers and drops the lists.
    void stopAllTasks();
    int getThreadCount() const { return _threadCount; }

private:
    enum RunState : uint8_t { REQUESTED = 0, DONE = 1, RUNNING = 2 };

    // Runs list `index` for run `run` unless another thread took it or the
    // run is over (a late pool task).
    void runList(int index, uint64_t run);
    bool allDone() const;

    std::vector<std::vector<Task>> _taskLists;
    std::unique_ptr<ThreadPool> _pool;
    // Per list, under _mutex: REQUESTED, DONE (waiting or done) or RUNNING.
    std::vector<uint8_t> _runFlags;
    // Counts the runs begun, under _mutex.
    uint64_t _run = 0;
    bool _finished = true;
    std::mutex _mutex;
    std::condition_variable _condition;
    int _threadCount = 0;
};

} // namespace renderer
} // namespace keel
