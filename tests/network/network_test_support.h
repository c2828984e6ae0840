#pragma once

// A scheduler turned by the test the way the frame loop turns it.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/Scheduler.h"

namespace keeltest {

class SchedulerPump {
public:
    SchedulerPump() : scheduler(std::make_shared<keel::Scheduler>()) { keel::Scheduler::setShared(scheduler); }
    ~SchedulerPump() { keel::Scheduler::setShared(nullptr); }

    // Frames of `dt` seconds until `done` holds; false when a generous
    // deadline passes first.
    bool until(const std::function<bool()>& done, float dt = 0.0f) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            scheduler->update(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Frames for a while, to give a wrong extra report the chance to come.
    void forMilliseconds(int milliseconds, float dt = 0.0f) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            scheduler->update(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::shared_ptr<keel::Scheduler> scheduler;
};

} // namespace keeltest
