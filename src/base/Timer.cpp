#include "base/Timer.h"

#include "base/Scheduler.h"

namespace keel {

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    _elapsed = -1;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0;
    _repeat = repeat;
    _runForever = repeat == Scheduler::REPEAT_FOREVER;
}

bool Timer::finishFiring() {
    ++_timesExecuted;
    // A timer taken out of its array while firing is already gone from the
    // scheduler: it must neither fire again nor cancel a successor that may
    // since have been scheduled under the same key.
    if (_scheduler->isRemovedWhileRunning(this)) {
        return true;
    }
    if (isExhausted()) {
        cancel();
        return true;
    }
    return false;
}

void Timer::update(float dt) {
    // The first update only starts the clock: the step it carries was spent
    // before the timer existed.
    if (_elapsed == -1) {
        _elapsed = 0;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        trigger(_delay);
        _elapsed -= _delay;
        _useDelay = false;
        if (finishFiring()) {
            return;
        }
        // An every-update timer fires once per update; the rest of this step
        // is handed over at the next one.
        if (_interval <= 0) {
            return;
        }
    }

    const float period = _interval > 0 ? _interval : _elapsed;
    while (_elapsed >= period) {
        trigger(period);
        _elapsed -= period;
        if (finishFiring() || _elapsed <= 0) {
            return;
        }
    }
}

} // namespace keel
