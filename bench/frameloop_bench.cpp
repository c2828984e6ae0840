// The main loop's own cost per frame: an empty "gameTick" and 1,000
// scheduled timers, frames run back to back (no display-link sleep).

#include <benchmark/benchmark.h>

#include <vector>

#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/linux/MainLoop.h"
#include "platform/linux/RunLoop.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

// Launch starts the script engine with a register callback that adds nothing and defines an empty
// gameTick. It then sets started, so the bench can tell that launch has run.
class BenchApp : public keel::Application {
public:
    BenchApp() : Application("Keel Bench", 320, 240) {}
    bool applicationDidFinishLaunching() override {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addRegisterCallback([](se::Object*) { return true; });
        engine->start();
        engine->evalString("function gameTick(ms) {}");
        started = true;
        return true;
    }
    bool started = false;
};

void BM_FrameWith1000Timers(benchmark::State& state) {
    // Created once for the process. After start(), the main run loop is turned by hand until
    // launch is done. The main loop is then stopped, so each frame is driven only by doCaller in
    // the timed loop.
    static BenchApp* app = [] {
        auto* created = new BenchApp();
        created->start();
        while (!created->started) {
            keel::RunLoop::main().runOnce();
        }
        created->getMainLoop()->stopMainLoop();
        return created;
    }();
    // The addresses of these ints serve as the 1,000 timer targets. All of them are unscheduled
    // after the run, so later benchmarks start without them.
    std::vector<int> targets(1000);
    int fired = 0;
    for (int& target : targets) {
        keel::Application::getScheduler()->schedule([&fired](float) { ++fired; }, &target, 0, false, "bench");
    }
    for (auto _ : state) {
        app->getMainLoop()->doCaller();
    }
    for (int& target : targets) {
        keel::Application::getScheduler()->unscheduleAllForTarget(&target);
    }
    // kAvgIterations divides the total by the iteration count.
    state.counters["timer_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(fired), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWith1000Timers)->Unit(benchmark::kMicrosecond);

} // namespace
