/*
 * Wraps a function in an autoreleased Ref whose destructor runs it.
 */
#include "scripting/js-bindings/manual/CleanupTask.h"

void CleanupTask::pushTaskToAutoReleasePool(std::function<void()>&& task) {
    (new CleanupTask(std::move(task)))->autorelease();
}

CleanupTask::~CleanupTask() {
    if (_task) {
        _task();
    }
}
