// 100 skeleton animations made and played by a script through the spine
// module (new SkeletonAnimation, initSkeletonRenderer, setMix,
// setAnimation, a script complete listener on each), then frames of the
// game: the script's tick and the middleware frame (update, render). Beside
// it, in the same run, the same 100 animations made and played from C++
// with native listeners. Both run 600 frames per repetition. Goal: the
// script's frame at most 1.2x the C++ one. "per_frame" is the time of one
// frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/AnimationState.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "support/BenchScriptEngine.h"
#include "support/BenchSkeletonData.h"
#include "support/MiddlewareFrame.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kFrames = 600;
constexpr float kStep = 1.0f / 60;

bool registerSpine(se::Object* global) { return register_all_keel_spine(global) && register_all_spine_manual(global); }

// What both scenes share: the data, a node and the effect per animation.
struct Stage {
    Stage() { effect = new keel::renderer::EffectVariant(); }
    ~Stage() {
        effect->release();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }
    void place(spine::SkeletonAnimation* animation) {
        keel::renderer::NodeProxy* node = keelbench::newAssembledNode();
        animation->bindNodeProxy(node);
        node->release();
        animation->setEffect(effect);
    }
    static void middlewareFrame() { keelbench::middlewareFrame(kStep); }

    keelbench::BenchSkeletonData data{"bench"};
    keel::renderer::EffectVariant* effect = nullptr;
};

const char* const kGameScript = R"(
var animations = [];
var completes = 0;
var frames = 0;
for (var i = 0; i < 100; ++i) {
    var animation = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(animation, 'bench');
    animation.setMix('a', 'b', 1e6);
    animation.setCompleteListenerNative(function () { ++completes; });
    animation.setAnimation(0, 'a', true);
    animation.update(0.3 + 0.01 * (i % 7));
    animation.setAnimation(0, 'b', true);
    animation.update(0.1);
    animations.push(animation);
}
function tick() { ++frames; }
)";

void perFrame(benchmark::State& bench) {
    bench.counters["per_frame"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_ScriptSkeletonsFrame(benchmark::State& bench) {
    se::ScriptEngine* engine = keelbench::startedEngine(registerSpine);
    Stage stage;
    if (!stage.data.isLoaded()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    engine->evalString(kGameScript);
    se::Value animations;
    uint32_t count = 0;
    if (!engine->getGlobalObject()->getProperty("animations", &animations) || !animations.isObject() ||
        !animations.toObject()->getArrayLength(&count) || count != kSkeletons) {
        bench.SkipWithError("the script made no animations");
        return;
    }
    // The scene's nodes are the game's side: bound natively.
    for (uint32_t i = 0; i < count; ++i) {
        se::Value element;
        animations.toObject()->getArrayElement(i, &element);
        stage.place(static_cast<spine::SkeletonAnimation*>(element.toObject()->getPrivateData()));
    }
    for (auto _ : bench) {
        se::Value ignored;
        engine->evalString("tick()", -1, &ignored);
        Stage::middlewareFrame();
    }
    perFrame(bench);
    engine->evalString("animations.forEach(function (a) { a.destroy(); }); animations = null;");
    engine->garbageCollect();
}
BENCHMARK(BM_ScriptSkeletonsFrame)->Iterations(kFrames)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NativeSkeletonsFrame(benchmark::State& bench) {
    Stage stage;
    if (!stage.data.isLoaded()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    int completes = 0;
    int frames = 0;
    std::vector<spine::SkeletonAnimation*> animations;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* animation = new spine::SkeletonAnimation();
        animation->initWithUUID("bench");
        animation->setMix("a", "b", 1e6f);
        animation->setCompleteListener([&completes](spine::TrackEntry*) { ++completes; });
        animation->setAnimation(0, "a", true);
        animation->update(0.3f + 0.01f * static_cast<float>(i % 7));
        animation->setAnimation(0, "b", true);
        animation->update(0.1f);
        stage.place(animation);
        animations.push_back(animation);
    }
    for (auto _ : bench) {
        benchmark::DoNotOptimize(++frames);
        Stage::middlewareFrame();
    }
    perFrame(bench);
    for (spine::SkeletonAnimation* animation : animations) {
        animation->release();
    }
}
BENCHMARK(BM_NativeSkeletonsFrame)->Iterations(kFrames)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
