#pragma once

#include <functional>

#include "base/Ref.h"

// Runs a function at the next drain of the autorelease pool: code inside a
// finalizer, where script objects must not be touched, defers its work
// through it.
class CleanupTask : public keel::Ref {
public:
    static void pushTaskToAutoReleasePool(std::function<void()>&& task);

    ~CleanupTask() override;

private:
    explicit CleanupTask(std::function<void()>&& task) : _task(std::move(task)) {}

    std::function<void()> _task;
};
