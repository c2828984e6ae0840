#include <benchmark/benchmark.h>

#include <vector>

#include "base/Scheduler.h"

namespace {

// One frame of the scheduler with 1000 every-update timers, each on its own
// target: the per-frame cost of table iteration and timer dispatch.
void BM_SchedulerUpdate1000Timers(benchmark::State& state) {
    constexpr int kTimers = 1000;
    keel::Scheduler scheduler;
    std::vector<int> targets(kTimers);
    long long firings = 0;
    for (int& target : targets) {
        scheduler.schedule([&firings](float) { ++firings; }, &target, 0, false, "bench");
    }
    scheduler.update(0); // starts every clock

    for (auto _ : state) {
        scheduler.update(1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(firings);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTimers);
}
BENCHMARK(BM_SchedulerUpdate1000Timers);

} // namespace
