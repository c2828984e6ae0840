/*
 * Tests keel::Scheduler. It holds timers keyed by name and target, fired by update(dt), and a
 * queue of functions posted with performFunctionInKeelThread that update runs after the timers.
 * FiringCase rows drive one timer through frame steps and compare the dt each firing receives. The
 * fixture's every() logs names to check serving order and changes made from inside callbacks. The
 * first update after scheduling only starts a timer's clock, so most tests call update(0) before
 * measuring.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Scheduler.h"

namespace {

using keel::Scheduler;
// Used as the repeat count for timers that should never expire in the table.
constexpr unsigned int kForever = Scheduler::REPEAT_FOREVER;

// ---- One timer driven by a table of frame steps ----

struct FiringCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    std::vector<float> steps;                // one update per step
    // One inner list per update, because a long step can fire a timer several times.
    std::vector<std::vector<float>> firings; // values handed to the callback, per update
    // Whether isScheduled still reports the timer after the last step, i.e. whether its repeats
    // ran out.
    bool scheduledAtEnd;
};

void PrintTo(const FiringCase& c, std::ostream* os) {
    *os << c.name;
}

class SchedulerFiringTable : public testing::TestWithParam<FiringCase> {};

// firings.back() is safe only because each update is preceded by emplace_back, which opens that
// update's list.
TEST_P(SchedulerFiringTable, FiresWithDelayOrPeriodPerUpdate) {
    const FiringCase& c = GetParam();
    Scheduler scheduler;
    int target = 0;
    std::vector<std::vector<float>> firings;
    scheduler.schedule([&firings](float dt) { firings.back().push_back(dt); }, &target, c.interval, c.repeat, c.delay,
                       false, "timer");

    for (float step : c.steps) {
        firings.emplace_back();
        scheduler.update(step);
    }

    EXPECT_EQ(firings, c.firings);
    EXPECT_EQ(scheduler.isScheduled("timer", &target), c.scheduledAtEnd);
}

// Worked rows: repeat 2 gives three firings, the first plus two repeats. With delay 2 and interval
// 1, a step of 5 fires 2 for the delay, then 1 three times for the remaining 3 s. Delay 1.5 is
// reached by 1 + 0.25 + 0.25. With interval 0 after delay 1, the 0.5 left over from step 1.5 is
// carried into the next update, giving 0.75.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerFiringTable,
    testing::Values(
        // The first update only starts the clock, whatever its step.
        FiringCase{"repeat_2_fires_three_times", 1, 2, 0, {1, 1, 1, 1, 1}, {{}, {1}, {1}, {1}, {}}, false},
        FiringCase{"repeat_0_fires_once", 1, 0, 0, {0, 3, 3}, {{}, {1}, {}}, false},
        FiringCase{"long_step_covers_delay_and_periods", 1, kForever, 2, {0, 5}, {{}, {2, 1, 1, 1}}, true},
        FiringCase{"long_step_covers_several_periods", 0.5f, kForever, 0, {0, 1.25f, 0.25f, 0.25f},
                   {{}, {0.5f, 0.5f}, {0.5f}, {}}, true},
        FiringCase{"interval_0_fires_every_update_with_accumulated_time", 0, kForever, 0, {0.5f, 0.25f, 0.75f, 0},
                   {{}, {0.25f}, {0.75f}, {0}}, true},
        FiringCase{"delay_waits_until_reached", 1, kForever, 1.5f, {0, 1, 0.25f, 0.25f}, {{}, {}, {}, {1.5f}}, true},
        FiringCase{"delayed_firing_counts_toward_repeat", 2, 1, 1, {0, 1, 1, 1, 1}, {{}, {1}, {}, {2}, {}}, false},
        FiringCase{"interval_0_after_delay_fires_once_per_update", 0, kForever, 1, {0, 1.5f, 0.25f},
                   {{}, {1}, {0.75f}}, true}));

// ---- Timers changing the table while it is served ----

class SchedulerTest : public testing::Test {
protected:
    // Schedules an every-update timer that logs its name, then runs `action`.
    void every(void* target, const std::string& key, std::function<void()> action = nullptr) {
        // Uses the overload without repeat or delay: interval 0 and not paused, so the timer fires
        // once on every update after the first.
        scheduler.schedule(
            [this, key, action](float) {
                fired.push_back(key);
                if (action) {
                    action();
                }
            },
            target, 0, false, key);
    }

    // The log is cleared first so the result holds only this update's firings.
    std::vector<std::string> updateAndCollect(float dt) {
        fired.clear();
        scheduler.update(dt);
        return fired;
    }

    Scheduler scheduler;
    std::vector<std::string> fired;
    int t1 = 0;
    int t2 = 0;
    int t3 = 0;
};

using Names = std::vector<std::string>;

// t2 was scheduled first, so both of its timers are served before t1's, each target in its own
// scheduling order.
TEST_F(SchedulerTest, TargetsServedInFirstScheduleOrderThenTimersInOrder) {
    every(&t2, "b1");
    every(&t1, "a1");
    every(&t2, "b2");
    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), (Names{"b1", "b2", "a1"}));
}

// The second schedule's callback, repeat count and 5 s delay are ignored. Only interval 0.5 is
// taken, so each 0.5 step after the starting update fires the old callback with 0.5.
TEST_F(SchedulerTest, SchedulingSameKeyAgainOnlyChangesInterval) {
    std::vector<float> first;
    scheduler.schedule([&first](float dt) { first.push_back(dt); }, &t1, 1, false, "k");
    scheduler.schedule([](float) { FAIL() << "replacement callback must not be used"; }, &t1, 0.5f, 0, 5, false, "k");

    for (float step : {0.0f, 0.5f, 0.5f, 0.5f}) {
        scheduler.update(step);
    }
    // Old callback, no delay, still repeating forever; only the period changed.
    EXPECT_EQ(first, (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

// 0.5 accumulates before the pause, and the paused update(5) adds nothing. The resumed 0.5 step
// completes one interval, so the single firing receives 1.
TEST_F(SchedulerTest, PausedTargetKeepsTimersButItsClockStops) {
    std::vector<float> calls;
    scheduler.schedule([&calls](float dt) { calls.push_back(dt); }, &t1, 1, false, "k");
    scheduler.update(0);
    scheduler.update(0.5f);

    scheduler.pauseTarget(&t1);
    EXPECT_TRUE(scheduler.isTargetPaused(&t1));
    scheduler.update(5);
    EXPECT_TRUE(calls.empty());

    scheduler.resumeTarget(&t1);
    scheduler.update(0.5f);
    EXPECT_EQ(calls, (std::vector<float>{1}));
}

// t1 already has an unpaused entry from "a", so b's paused flag is ignored. t2's entry is created
// paused, so "c" never fires.
TEST_F(SchedulerTest, PausedFlagAppliesOnlyToTargetsWithoutTimers) {
    every(&t1, "a");
    scheduler.schedule([](float) {}, &t1, 0, true, "b");
    EXPECT_FALSE(scheduler.isTargetPaused(&t1));

    scheduler.schedule([this](float) { fired.push_back("c"); }, &t2, 0, true, "c");
    EXPECT_TRUE(scheduler.isTargetPaused(&t2));
    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), (Names{"a"}));

    // Pausing a target without timers leaves nothing behind.
    scheduler.pauseTarget(&t3);
    EXPECT_FALSE(scheduler.isTargetPaused(&t3));
}

// With interval 0.25, a step of 1 covers four periods. "next" fires four times, while "self" fires
// once even within that step. use_count 1 shows that the removed timer's closure was destroyed.
TEST_F(SchedulerTest, SelfUnscheduleStopsFiringAndNextTimerStillRuns) {
    auto token = std::make_shared<std::string>("alive");
    int selfCalls = 0;
    scheduler.schedule(
        [this, token, &selfCalls](float) {
            ++selfCalls;
            scheduler.unschedule("self", &t1);
            // The timer and its captures must survive until this call returns.
            EXPECT_EQ(*token, "alive");
        },
        &t1, 0.25f, false, "self");
    std::vector<float> nextCalls;
    scheduler.schedule([&nextCalls](float dt) { nextCalls.push_back(dt); }, &t1, 0.25f, false, "next");

    scheduler.update(0);
    scheduler.update(1);

    EXPECT_EQ(selfCalls, 1) << "a removed timer fired again for the rest of the step";
    EXPECT_EQ(nextCalls.size(), 4u);
    EXPECT_FALSE(scheduler.isScheduled("self", &t1));
    EXPECT_EQ(token.use_count(), 1) << "the removed timer was not released";
}

TEST_F(SchedulerTest, RescheduleOfOwnKeyWhileRunningKeepsTheNewTimer) {
    // Unscheduling itself and scheduling the same key again: the old timer's
    // last repeat must not cancel its successor.
    int oldCalls = 0;
    // Repeat 0 makes this timer's first firing its last. The test expects the new "k" scheduled
    // from inside it to survive, firing on the following update.
    scheduler.schedule(
        [this, &oldCalls](float) {
            ++oldCalls;
            scheduler.unschedule("k", &t1);
            every(&t1, "k");
        },
        &t1, 1, 0, 0, false, "k");
    scheduler.update(0);
    scheduler.update(1);
    EXPECT_EQ(oldCalls, 1);
    EXPECT_TRUE(scheduler.isScheduled("k", &t1));
    EXPECT_EQ(updateAndCollect(1), (Names{"k"}));
}

struct RemovalCase {
    const char* name;
    const char* remover; // the key whose callback removes `victim`
    const char* victim;
    Names firstUpdate;
    Names secondUpdate;
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

// Reuses the fixture's scheduler and every() with table parameters.
class SchedulerRemovalTable : public SchedulerTest, public testing::WithParamInterface<RemovalCase> {};

// t1 holds a, b, c and t2 holds d; the remover unschedules the victim once.
TEST_P(SchedulerRemovalTable, RemovalDuringUpdateTakesEffectAtOnce) {
    const RemovalCase& c = GetParam();
    const std::string victim = c.victim;
    void* victimTarget = victim == "d" ? static_cast<void*>(&t2) : static_cast<void*>(&t1);
    bool removed = false;
    // The removed flag limits the unschedule to one call, so the second update shows the state
    // after removal.
    std::function<void()> action = [&, victimTarget] {
        if (!removed) {
            removed = true;
            scheduler.unschedule(victim, victimTarget);
        }
    };
    for (const char* key : {"a", "b", "c"}) {
        every(&t1, key, key == std::string(c.remover) ? action : std::function<void()>());
    }
    every(&t2, "d", std::string(c.remover) == "d" ? action : std::function<void()>());

    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), c.firstUpdate);
    EXPECT_EQ(updateAndCollect(1), c.secondUpdate);
}

// t1 is served before t2. A victim that already fired this update drops out from the next one. A
// victim not yet reached in the same update, whether a later timer or the whole later target's
// timer, never fires at all.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerRemovalTable,
    testing::Values(RemovalCase{"self", "b", "b", {"a", "b", "c", "d"}, {"a", "c", "d"}},
                    RemovalCase{"earlier_timer_does_not_skip_next", "b", "a", {"a", "b", "c", "d"}, {"b", "c", "d"}},
                    RemovalCase{"later_timer_does_not_fire", "a", "c", {"a", "b", "d"}, {"a", "b", "d"}},
                    RemovalCase{"later_target_does_not_fire", "a", "d", {"a", "b", "c"}, {"a", "b", "c"}},
                    RemovalCase{"earlier_target_already_served", "d", "a", {"a", "b", "c", "d"}, {"b", "c", "d"}}));

// a removes t2 mid-update. The test expects iteration to continue to t3 without visiting t2.
TEST_F(SchedulerTest, RemovingNextTargetDuringUpdateKeepsIterationValid) {
    every(&t1, "a", [this] { scheduler.unscheduleAllForTarget(&t2); });
    every(&t2, "b");
    every(&t3, "c");
    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), (Names{"a", "c"}));
}

// Reusing t1 with paused true then reports paused. A surviving entry would keep its unpaused flag,
// so this proves the old entry was dropped.
TEST_F(SchedulerTest, TargetLosingLastTimerIsRemovedAfterItWasServed) {
    scheduler.schedule(
        [this](float) {
            fired.push_back("a");
            scheduler.unschedule("a", &t1);
        },
        &t1, 0, false, "a");
    every(&t2, "b");
    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), (Names{"a", "b"}));

    // A fresh entry takes the paused flag again, so the old one is gone.
    scheduler.schedule([](float) {}, &t1, 0, true, "again");
    EXPECT_TRUE(scheduler.isTargetPaused(&t1));
}

// b is served after a on the same target but is removed first, so only t2's c fires, and a runs
// just once despite four periods.
TEST_F(SchedulerTest, UnscheduleAllForOwnTargetStopsRestOfTarget) {
    int calls = 0;
    scheduler.schedule(
        [this, &calls](float) {
            ++calls;
            scheduler.unscheduleAllForTarget(&t1);
        },
        &t1, 0.25f, false, "a");
    every(&t1, "b");
    every(&t2, "c");
    scheduler.update(0);
    fired.clear();
    scheduler.update(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fired, (Names{"c"}));
    EXPECT_FALSE(scheduler.isScheduled("a", &t1));
    EXPECT_FALSE(scheduler.isScheduled("b", &t1));
}

// The timers added during update(7) must not see that 7. Their clock starts in that update, so the
// next update fires them with 0.5.
TEST_F(SchedulerTest, TimersScheduledDuringUpdateStartTheirClockInThatUpdate) {
    std::vector<std::pair<std::string, float>> calls;
    auto log = [&calls](const char* name) { return [&calls, name](float dt) { calls.emplace_back(name, dt); }; };
    bool added = false;
    scheduler.schedule(
        [&](float) {
            if (!added) {
                added = true;
                scheduler.schedule(log("same_target"), &t1, 0, false, "same_target");
                scheduler.schedule(log("new_target"), &t2, 0, false, "new_target");
            }
        },
        &t1, 0, false, "adder");
    scheduler.update(0);
    scheduler.update(7); // adds both; neither may see this step
    EXPECT_TRUE(calls.empty());

    scheduler.update(0.5f);
    // Both were served in the update that added them (the new target was
    // appended and reached), so this update fires them with its own step.
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, float>>{{"same_target", 0.5f}, {"new_target", 0.5f}}));
}

// b clears everything: a has already fired, c on t3 never does. The token held by b and c is
// released afterwards.
TEST_F(SchedulerTest, UnscheduleAllInsideCallbackStopsEveryTimerAndReleasesThem) {
    auto token = std::make_shared<int>(0);
    every(&t1, "a");
    scheduler.schedule(
        [this, token](float) {
            fired.push_back("b");
            scheduler.unscheduleAll();
        },
        &t2, 0, false, "b");
    scheduler.schedule([this, token](float) { fired.push_back("c"); }, &t3, 0, false, "c");
    scheduler.update(0);

    EXPECT_EQ(updateAndCollect(1), (Names{"a", "b"}));
    EXPECT_EQ(updateAndCollect(1), Names{});
    EXPECT_EQ(token.use_count(), 1);
}

// Three owners: the local token plus the closures of timers a and b.
TEST_F(SchedulerTest, DestructionReleasesEveryTimer) {
    auto token = std::make_shared<int>(0);
    {
        Scheduler local;
        local.schedule([token](float) {}, &t1, 1, false, "a");
        local.schedule([token](float) {}, &t2, 1, 3, 2, true, "b");
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_EQ(token.use_count(), 1);
}

// Null targets and empty keys are not scheduled, and unschedule calls with non-matching key or
// target leave "a" untouched.
TEST_F(SchedulerTest, InvalidArgumentsDoNothing) {
    scheduler.schedule([](float) {}, nullptr, 0, false, "k");
    scheduler.schedule([](float) {}, &t1, 0, false, "");
    EXPECT_FALSE(scheduler.isScheduled("k", nullptr));
    EXPECT_FALSE(scheduler.isScheduled("", &t1));

    every(&t1, "a");
    scheduler.unschedule("", &t1);
    scheduler.unschedule("a", nullptr);
    scheduler.unschedule("missing", &t1);
    scheduler.unschedule("a", &t2);
    scheduler.unscheduleAllForTarget(nullptr);
    scheduler.unscheduleAllForTarget(&t3);
    scheduler.performFunctionInKeelThread(nullptr);
    scheduler.update(0);
    EXPECT_EQ(updateAndCollect(1), (Names{"a"}));
}

// ---- The main-thread queue ----

TEST_F(SchedulerTest, QueuedFunctionsRunAfterTimersInQueueOrder) {
    // The function posted from the timer is queued after f1 and f2, yet still runs this update
    // because timers run before the queue.
    every(&t1, "timer", [this] { scheduler.performFunctionInKeelThread([this] { fired.push_back("from_timer"); }); });
    scheduler.update(0); // starts the clock; the timer fires from the next update on
    scheduler.performFunctionInKeelThread([this] { fired.push_back("f1"); });
    scheduler.performFunctionInKeelThread([this] { fired.push_back("f2"); });

    EXPECT_EQ(updateAndCollect(1), (Names{"timer", "f1", "f2", "from_timer"}));
}

// Anything posted while the queue runs, from the same thread or a worker, waits for the next
// update. The worker's join inside the function would hang if posting blocked during the run.
TEST_F(SchedulerTest, FunctionQueuedWhileQueueRunsWaitsForNextUpdate) {
    scheduler.performFunctionInKeelThread([this] {
        fired.push_back("first");
        scheduler.performFunctionInKeelThread([this] { fired.push_back("queued_by_function"); });
        // A worker posting now must neither block nor join this round.
        std::thread worker([this] { scheduler.performFunctionInKeelThread([this] { fired.push_back("from_worker"); }); });
        worker.join();
    });

    EXPECT_EQ(updateAndCollect(0), (Names{"first"}));
    EXPECT_EQ(updateAndCollect(0), (Names{"queued_by_function", "from_worker"}));
    EXPECT_EQ(updateAndCollect(0), Names{});
}

// Discarded functions are destroyed, dropping the token back to one owner, and later posts are
// unaffected.
TEST_F(SchedulerTest, RemoveAllFunctionsDiscardsThemUnrun) {
    auto token = std::make_shared<int>(0);
    scheduler.performFunctionInKeelThread([this, token] { fired.push_back("f"); });
    scheduler.removeAllFunctionsToBePerformedInKeelThread();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(updateAndCollect(0), Names{});

    scheduler.performFunctionInKeelThread([this] { fired.push_back("after"); });
    EXPECT_EQ(updateAndCollect(0), (Names{"after"}));
}

// 8 threads post 1000 functions each after a shared start signal. Functions only run inside update
// on this thread, so ran needs no lock.
TEST(SchedulerQueueTest, PostsFromManyThreadsRunOnceEachInPerThreadOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    Scheduler scheduler;
    std::vector<std::pair<int, int>> ran; // main thread only

    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> posters;
    for (int thread = 0; thread < kThreads; ++thread) {
        posters.emplace_back([&scheduler, &ran, start, thread] {
            start.wait();
            for (int seq = 0; seq < kPerThread; ++seq) {
                scheduler.performFunctionInKeelThread([&ran, thread, seq] { ran.emplace_back(thread, seq); });
            }
        });
    }
    go.set_value();
    // Updates race with the posters on purpose.
    while (ran.size() < static_cast<size_t>(kThreads * kPerThread)) {
        scheduler.update(0);
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    // Everything has run by now, so this extra update must add nothing. The size check then rules
    // out duplicate runs, and the per-thread sequence check confirms order.
    scheduler.update(0);

    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> nextSeq(kThreads, 0);
    for (const auto& [thread, seq] : ran) {
        ASSERT_EQ(seq, nextSeq[thread]) << "thread " << thread;
        ++nextSeq[thread];
    }
}

// Setting nullptr drops the scheduler's stored reference, leaving only the local one.
TEST(SchedulerSharedTest, SharedSchedulerIsWhatWasSet) {
    auto scheduler = std::make_shared<Scheduler>();
    Scheduler::setShared(scheduler);
    EXPECT_EQ(Scheduler::getShared(), scheduler);
    Scheduler::setShared(nullptr);
    EXPECT_EQ(Scheduler::getShared(), nullptr);
    EXPECT_EQ(scheduler.use_count(), 1);
}

} // namespace
