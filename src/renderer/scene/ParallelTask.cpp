/*
 * Runs a fixed number of task lists once per run, each on a pool worker or on the calling thread,
 * whichever claims the list first. Under _mutex, each list's flag in _runFlags moves from
 * REQUESTED to RUNNING to DONE. _run numbers the runs, so a pool task that arrives after its list
 * was taken over does nothing. init comes before pushTask, and beginAllTasks before
 * takeOverPendingTasks and waitAllTasks. stopAllTasks waits, joins the pool and empties
 * everything, so init can be called again.
 */
#include "renderer/scene/ParallelTask.h"

#include <algorithm>

namespace keel {
namespace renderer {

ParallelTask::ParallelTask() = default;

ParallelTask::~ParallelTask() { stopAllTasks(); }

void ParallelTask::init(int count, ThreadPool::ThreadStarter startThread) {
    // A second init first drains and drops the previous pool and lists; a count below 1 leaves the
    // object stopped with no lists.
    stopAllTasks();
    if (count < 1) {
        return;
    }
    _pool = ThreadPool::newFixedThreadPool(count, startThread);
    std::lock_guard<std::mutex> lock(_mutex);
    _finished = false;
    _threadCount = count;
    _taskLists.assign(static_cast<size_t>(count), {});
    // The flags start as DONE, not REQUESTED, so a waiter sees nothing pending until the first
    // beginAllTasks.
    _runFlags.assign(static_cast<size_t>(count), DONE);
}

void ParallelTask::pushTask(int index, const Task& task) {
    if (index < 0 || static_cast<size_t>(index) >= _taskLists.size()) {
        return;
    }
    _taskLists[static_cast<size_t>(index)].push_back(task);
}

bool ParallelTask::allDone() const {
    return std::all_of(_runFlags.begin(), _runFlags.end(), [](uint8_t flag) { return flag == DONE; });
}

void ParallelTask::beginAllTasks() {
    uint64_t run = 0;
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_finished || _runFlags.empty()) {
            return;
        }
        // A list never runs twice at once.
        _condition.wait(lock, [this] { return allDone(); });
        std::fill(_runFlags.begin(), _runFlags.end(), REQUESTED);
        run = ++_run;
    }
    for (int i = 0; i < _threadCount; ++i) {
        if (_pool == nullptr || !_pool->pushTask([this, i, run](int) { runList(i, run); })) {
            // No pool could be made, or no worker started: the list runs
            // here, or waitAllTasks would wait for good.
            runList(i, run);
        }
    }
}

void ParallelTask::runList(int index, uint64_t run) {
    const auto list = static_cast<size_t>(index);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A stale run number, or a flag already RUNNING or DONE, means the caller or another
        // thread has taken this list.
        if (run != _run || list >= _runFlags.size() || _runFlags[list] != REQUESTED) {
            return;
        }
        _runFlags[list] = RUNNING;
    }
    for (const Task& task : _taskLists[list]) {
        task(index);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _runFlags[list] = DONE;
    _condition.notify_all();
}

void ParallelTask::takeOverPendingTasks() {
    uint64_t run = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        run = _run;
    }
    for (int i = 0; i < _threadCount; ++i) {
        runList(i, run);
    }
}

void ParallelTask::waitAllTasks() {
    std::unique_lock<std::mutex> lock(_mutex);
    _condition.wait(lock, [this] { return allDone(); });
}

void ParallelTask::stopAllTasks() {
    waitAllTasks();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _finished = true;
    }
    // Joins the workers.
    _pool.reset();
    std::lock_guard<std::mutex> lock(_mutex);
    _taskLists.clear();
    _runFlags.clear();
    _threadCount = 0;
}

} // namespace renderer
} // namespace keel
