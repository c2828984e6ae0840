#include "renderer/scene/ParallelTask.h"

#include <algorithm>

#include "base/ThreadPool.h"

namespace keel {
namespace renderer {

ParallelTask::ParallelTask() = default;

ParallelTask::~ParallelTask() { stopAllTasks(); }

void ParallelTask::init(int count) {
    stopAllTasks();
    if (count < 1) {
        return;
    }
    _pool = ThreadPool::newFixedThreadPool(count);
    std::lock_guard<std::mutex> lock(_mutex);
    _finished = false;
    _threadCount = count;
    _taskLists.assign(static_cast<size_t>(count), {});
    _runFlags.assign(static_cast<size_t>(count), 1);
}

void ParallelTask::pushTask(int index, const Task& task) {
    if (index < 0 || static_cast<size_t>(index) >= _taskLists.size()) {
        return;
    }
    _taskLists[static_cast<size_t>(index)].push_back(task);
}

bool ParallelTask::allDone() const {
    return std::all_of(_runFlags.begin(), _runFlags.end(), [](uint8_t flag) { return flag != 0; });
}

void ParallelTask::beginAllTasks() {
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_finished || _runFlags.empty()) {
            return;
        }
        // A list never runs twice at once.
        _condition.wait(lock, [this] { return allDone(); });
        std::fill(_runFlags.begin(), _runFlags.end(), 0);
    }
    for (int i = 0; i < _threadCount; ++i) {
        if (_pool != nullptr) {
            _pool->pushTask([this, i](int) { runList(i); });
        } else {
            // No pool could be made: the lists run here.
            runList(i);
        }
    }
}

void ParallelTask::runList(int index) {
    for (const Task& task : _taskLists[static_cast<size_t>(index)]) {
        task(index);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _runFlags[static_cast<size_t>(index)] = 1;
    _condition.notify_all();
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
