#pragma once

#include <cstdint>

#include "base/Ref.h"

namespace keel {

class Scheduler;

// The clock of one scheduled callback: an optional delay, then a firing every
// interval, repeat + 1 times in all or forever. Timers live in the scheduler's
// per-target arrays and are advanced by it on the main thread only.
class Timer : public Ref {
public:
    // Called with the delay or the period that elapsed, never the frame step.
    virtual void trigger(float dt) = 0;
    // Removes this timer from its scheduler.
    virtual void cancel() = 0;

    // Advances the clock by one frame step and fires as often as it covers.
    void update(float dt);

    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    bool isExhausted() const { return !_runForever && _timesExecuted > _repeat; }

protected:
    explicit Timer(Scheduler* scheduler) : _scheduler(scheduler) {}

    Scheduler* _scheduler; // not owned
    float _elapsed = -1;   // -1: not updated yet
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0;
    float _delay = 0;
    float _interval = 0;

private:
    // Counts the firing that just happened; true when the timer must not fire
    // again in this update (its callback removed it, or it has run out).
    bool finishFiring();
};

} // namespace keel
