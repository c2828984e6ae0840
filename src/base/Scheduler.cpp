#include "base/Scheduler.h"

#include <uthash.h>

#include <algorithm>
#include <cstdlib>

#include "base/TimerTargetCallback.h"

namespace keel {

namespace {

constexpr size_t kInitialTimerCapacity = 10;
constexpr size_t kFunctionQueueCapacity = 30;

// The shared scheduler outlives static destruction on purpose: pool workers
// may still look it up while the process exits.
struct SharedSchedulerSlot {
    std::mutex mutex;
    std::shared_ptr<Scheduler> scheduler;
};

SharedSchedulerSlot& sharedSchedulerSlot() {
    static auto* slot = new SharedSchedulerSlot;
    return *slot;
}

TimerTargetCallback* findTimerForKey(const std::vector<Timer*>& timers, const std::string& key, int* index) {
    for (size_t i = 0; i < timers.size(); ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(timers[i]);
        if (timer != nullptr && timer->getKey() == key) {
            *index = static_cast<int>(i);
            return timer;
        }
    }
    return nullptr;
}

void releaseLastToFirst(const std::vector<Timer*>& timers) {
    for (auto it = timers.rbegin(); it != timers.rend(); ++it) {
        (*it)->release();
    }
}

} // namespace

// Allocated zero-filled with calloc and linked into the uthash table by the
// target pointer's value; the table keeps insertion order.
struct Scheduler::HashTimerEntry {
    std::vector<Timer*>* timers; // retaining; null until the first schedule
    void* target;
    int timerIndex;       // the timer being run while this target is served
    Timer* currentTimer;
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

Scheduler::Scheduler() {
    _functionsToPerform.reserve(kFunctionQueueCapacity);
    _spareFunctions.reserve(kFunctionQueueCapacity);
}

Scheduler::~Scheduler() {
    unscheduleAll();
}

std::shared_ptr<Scheduler> Scheduler::getShared() {
    SharedSchedulerSlot& slot = sharedSchedulerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.scheduler;
}

void Scheduler::setShared(std::shared_ptr<Scheduler> scheduler) {
    SharedSchedulerSlot& slot = sharedSchedulerSlot();
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.scheduler.swap(scheduler);
    lock.unlock();
    // The previous scheduler, if this was its last owner, is destroyed here,
    // outside the lock.
}

Scheduler::HashTimerEntry* Scheduler::findEntry(const void* target) const {
    HashTimerEntry* entry = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, entry);
    return entry;
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key) {
    if (target == nullptr || key.empty()) {
        return;
    }

    HashTimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        entry = static_cast<HashTimerEntry*>(calloc(1, sizeof(HashTimerEntry)));
        if (entry == nullptr) {
            exit(-1);
        }
        entry->target = target;
        HASH_ADD_PTR(_hashForTimers, target, entry);
        entry->paused = paused;
    }

    if (entry->timers == nullptr) {
        entry->timers = new std::vector<Timer*>();
        entry->timers->reserve(kInitialTimerCapacity);
    } else {
        int index = 0;
        if (TimerTargetCallback* existing = findTimerForKey(*entry->timers, key, &index)) {
            existing->setInterval(interval);
            return;
        }
        std::vector<Timer*>& timers = *entry->timers;
        if (timers.size() == timers.capacity()) {
            timers.reserve(std::max(kInitialTimerCapacity, timers.capacity() * 2));
        }
    }

    auto* timer = new TimerTargetCallback(this, target, callback, key);
    timer->setupTimerWithInterval(interval, repeat, delay);
    // The array keeps the creation reference as its own.
    entry->timers->push_back(timer);
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (target == nullptr || key.empty()) {
        return;
    }
    HashTimerEntry* entry = findEntry(target);
    if (entry == nullptr || entry->timers == nullptr) {
        return;
    }

    int index = 0;
    TimerTargetCallback* timer = findTimerForKey(*entry->timers, key, &index);
    if (timer == nullptr) {
        return;
    }
    // A running timer must outlive its own callback; the update drops this
    // extra reference when the timer's update returns.
    if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
        timer->retain();
        entry->currentTimerSalvaged = true;
    }
    entry->timers->erase(entry->timers->begin() + index);
    // Keeps the running update from skipping the timer that moved into the gap.
    if (entry->timerIndex >= index) {
        --entry->timerIndex;
    }
    removeEntryIfEmpty(entry);
    // Last, once the tables are consistent: destroying the callback may run
    // arbitrary code that calls back into the scheduler.
    timer->release();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (target == nullptr) {
        return;
    }
    HashTimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }

    std::vector<Timer*> removed;
    if (entry->timers != nullptr) {
        removed.assign(entry->timers->begin(), entry->timers->end());
        entry->timers->clear();
    }
    Timer* running = entry->currentTimer;
    if (running != nullptr && !entry->currentTimerSalvaged &&
        std::find(removed.begin(), removed.end(), running) != removed.end()) {
        running->retain();
        entry->currentTimerSalvaged = true;
    }
    // Every position is gone: a running update resumes at the start of the
    // (now empty) array, so timers scheduled from here on are served.
    entry->timerIndex = -1;
    removeEntryIfEmpty(entry);
    releaseLastToFirst(removed);
}

void Scheduler::unscheduleAll() {
    // Targets are collected first: releasing timers may run code that removes
    // other entries, so no entry pointer is held across a release.
    std::vector<void*> targets;
    for (HashTimerEntry* entry = _hashForTimers; entry != nullptr;
         entry = static_cast<HashTimerEntry*>(entry->hh.next)) {
        targets.push_back(entry->target);
    }
    for (void* target : targets) {
        unscheduleAllForTarget(target);
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    const HashTimerEntry* entry = findEntry(target);
    int index = 0;
    return entry != nullptr && entry->timers != nullptr && findTimerForKey(*entry->timers, key, &index) != nullptr;
}

void Scheduler::pauseTarget(void* target) {
    if (HashTimerEntry* entry = findEntry(target)) {
        entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    if (HashTimerEntry* entry = findEntry(target)) {
        entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(const void* target) const {
    const HashTimerEntry* entry = findEntry(target);
    return entry != nullptr && entry->paused;
}

void Scheduler::removeEntryIfEmpty(HashTimerEntry* entry) {
    if (entry->timers != nullptr && !entry->timers->empty()) {
        return;
    }
    if (entry == _currentTarget) {
        _currentTargetSalvaged = true;
    } else {
        removeHashElement(entry);
    }
}

void Scheduler::removeHashElement(HashTimerEntry* entry) {
    std::vector<Timer*> remaining;
    if (entry->timers != nullptr) {
        remaining.swap(*entry->timers);
        delete entry->timers;
    }
    // Deleting the last entry also frees the table and nulls the head.
    HASH_DEL(_hashForTimers, entry);
    free(entry);
    releaseLastToFirst(remaining);
}

bool Scheduler::isRemovedWhileRunning(const Timer* timer) const {
    return _currentTarget != nullptr && _currentTarget->currentTimer == timer &&
           (_currentTarget->currentTimerSalvaged || _currentTargetSalvaged);
}

void Scheduler::update(float dt) {
    for (HashTimerEntry* entry = _hashForTimers; entry != nullptr;) {
        _currentTarget = entry;
        _currentTargetSalvaged = false;

        if (!entry->paused && entry->timers != nullptr) {
            // The length is re-read on every pass: callbacks add and remove
            // timers of this target while it is served.
            for (entry->timerIndex = 0; entry->timerIndex < static_cast<int>(entry->timers->size());
                 ++entry->timerIndex) {
                Timer* timer = (*entry->timers)[static_cast<size_t>(entry->timerIndex)];
                entry->currentTimer = timer;
                entry->currentTimerSalvaged = false;
                timer->update(dt);
                const bool salvaged = entry->currentTimerSalvaged;
                entry->currentTimer = nullptr;
                entry->currentTimerSalvaged = false;
                if (salvaged) {
                    timer->release();
                }
            }
        }

        // Read only now: callbacks may have removed or appended entries.
        auto* next = static_cast<HashTimerEntry*>(entry->hh.next);
        const bool emptied = _currentTargetSalvaged && (entry->timers == nullptr || entry->timers->empty());
        _currentTarget = nullptr;
        _currentTargetSalvaged = false;
        if (emptied) {
            removeHashElement(entry);
        }
        entry = next;
    }

    runQueuedFunctions();
}

void Scheduler::performFunctionInKeelThread(std::function<void()> function) {
    if (!function) {
        return;
    }
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
    _queuedFunctionCount.store(_functionsToPerform.size(), std::memory_order_release);
}

void Scheduler::removeAllFunctionsToBePerformedInKeelThread() {
    std::vector<std::function<void()>> discarded;
    discarded.reserve(kFunctionQueueCapacity);
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        discarded.swap(_functionsToPerform);
        _queuedFunctionCount.store(0, std::memory_order_relaxed);
    }
    // Destroyed outside the lock: a capture's destructor may queue again.
}

void Scheduler::runQueuedFunctions() {
    // An append racing with this test simply runs at the next update.
    if (_queuedFunctionCount.load(std::memory_order_acquire) == 0) {
        return;
    }

    std::vector<std::function<void()>> running;
    running.swap(_spareFunctions);
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        running.swap(_functionsToPerform);
        _queuedFunctionCount.store(0, std::memory_order_relaxed);
    }

    // No lock is held here: functions queued now, by any thread or by these
    // functions themselves, land in the fresh queue and run next update.
    for (std::function<void()>& function : running) {
        function();
    }
    running.clear();
    _spareFunctions.swap(running);
}

} // namespace keel
