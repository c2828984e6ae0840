#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace keel {

class Timer;

// The engine's clock-driven callbacks and its one road from worker threads
// back to the main thread.
//
// Timers are registered per target (an identity pointer) under a string key
// and advanced by update() once per frame; targets are served in the order
// they first got a timer. Everything about timers is main-thread only.
//
// The function queue may be fed from any thread; update() runs the queued
// functions after the timers, in the order they were queued.
class Scheduler {
public:
    // The repeat count meaning "until unscheduled".
    static constexpr unsigned int REPEAT_FOREVER = 0xFFFFFFFEu;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The application's scheduler, which worker pools hand their results to.
    // The application sets it at construction; null until then.
    static std::shared_ptr<Scheduler> getShared();
    static void setShared(std::shared_ptr<Scheduler> scheduler);

    // Fires the callback after `delay` seconds, then every `interval` seconds
    // (every update when interval <= 0), repeat + 1 times in all. `paused` only
    // applies when the target has no timers yet. When the target already has a
    // timer under `key`, only that timer's interval changes. A null target or
    // an empty key schedules nothing: such a timer could never be removed.
    void schedule(const std::function<void(float)>& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    // Every `interval` seconds, without delay, until unscheduled.
    void schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                  const std::string& key);

    // Safe from inside any timer callback, including the timer's own: a
    // removed timer does not fire again, and one that is running stays alive
    // until its callback returns.
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    bool isScheduled(const std::string& key, const void* target) const;

    // A paused target keeps its timers but they do not advance. Targets
    // without timers have no state to pause.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    // One frame: advances the timers of unpaused targets by `dt` seconds, then
    // runs the functions queued before this update moved the queue out.
    // Callbacks must not call update() themselves.
    void update(float dt);

    // Any thread. The function runs on the main thread at the next update.
    void performFunctionInKeelThread(std::function<void()> function);
    // Any thread. Drops every queued function unrun.
    void removeAllFunctionsToBePerformedInKeelThread();

private:
    friend class Timer;
    struct HashTimerEntry;

    HashTimerEntry* findEntry(const void* target) const;
    void removeHashElement(HashTimerEntry* entry);
    // Drops an entry that lost its last timer, or defers that to the running
    // update when it is the target being served.
    void removeEntryIfEmpty(HashTimerEntry* entry);
    // True when `timer` is the one being run and was unscheduled meanwhile.
    bool isRemovedWhileRunning(const Timer* timer) const;
    void runQueuedFunctions();

    HashTimerEntry* _hashForTimers = nullptr;
    HashTimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;

    std::vector<std::function<void()>> _functionsToPerform; // guarded by _performMutex
    std::mutex _performMutex;
    // Lets a frame with nothing queued skip the lock.
    std::atomic<size_t> _queuedFunctionCount{0};
    // Main thread only: the buffer swapped in for the queue at each update, so
    // moving the queue out neither allocates nor loses its capacity.
    std::vector<std::function<void()>> _spareFunctions;
};

} // namespace keel
