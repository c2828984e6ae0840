/*
 * Connects a function to the Timer clock: each firing passes the elapsed delay or period to the
 * function, and cancelling asks the scheduler to unschedule this target's key.
 */
#include "base/TimerTargetCallback.h"

#include "base/Scheduler.h"

namespace keel {

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, void* target,
                                         const std::function<void(float)>& callback, const std::string& key)
    : Timer(scheduler), _target(target), _callback(callback), _key(key) {}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) {
        _callback(dt);
    }
}

void TimerTargetCallback::cancel() {
    _scheduler->unschedule(_key, _target);
}

} // namespace keel
