// 100 skeleton animations of 50 bones and 30 region and mesh attachments,
// each mixing two animations, through a whole middleware frame: the
// manager's update (state update, apply, world transform) and render
// (vertices, colours and indices into the shared buffers, batches and their
// effects; no device, so the upload is not timed). Beside them, in the same
// run, the runtime layer alone posing the same 100 skeletons and computing
// their world vertices. Goal: at most 1.5x the runtime alone, and under
// 15 us per skeleton. The counter "per_skeleton" is the time per skeleton
// of a frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/spine.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "support/BenchSkeletonData.h"
#include "support/MiddlewareFrame.h"

namespace {

constexpr int kSkeletons = 100;
constexpr float kStep = 1.0f / 60;

void perSkeleton(benchmark::State& state) { keelbench::reportPerSkeleton(state, kSkeletons); }

// The data, loaded once through the engine's loaders into the data manager.
struct SharedData {
    keelbench::BenchSkeletonData data{"bench"};
    bool loaded = data.isLoaded();
};

// Brings a state into a long mix from "a" to "b".
void startMix(spine::AnimationState& state, spine::Skeleton& skeleton, int index) {
    state.getData()->setDefaultMix(1e6f);  // stays mixing for the whole run
    state.setAnimation(0, "a", true);
    state.update(0.3f + 0.01f * static_cast<float>(index % 7));
    state.apply(skeleton);
    state.setAnimation(0, "b", true);
    state.update(0.1f);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
}

struct EngineScene {
    EngineScene() {
        if (!data.loaded) {
            return;
        }
        effect = new keel::renderer::EffectVariant();
        for (int i = 0; i < kSkeletons; ++i) {
            keel::renderer::NodeProxy* node = keelbench::newAssembledNode();
            auto* animation = new spine::SkeletonAnimation();
            animation->initWithUUID("bench");
            animation->bindNodeProxy(node);
            node->release();
            animation->setEffect(effect);
            startMix(*animation->getState(), *animation->getSkeleton(), i);
            animations.push_back(animation);
        }
    }
    ~EngineScene() {
        for (spine::SkeletonAnimation* animation : animations) {
            animation->release();
        }
        if (effect != nullptr) {
            effect->release();
        }
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }

    void frame() { keelbench::middlewareFrame(kStep); }

    SharedData data;
    keel::renderer::EffectVariant* effect = nullptr;
    std::vector<spine::SkeletonAnimation*> animations;
};

// The runtime alone: the same skeletons posed, and their world vertices.
struct RuntimeScene {
    RuntimeScene() {
        if (!data.loaded) {
            return;
        }
        spine::SkeletonData* skeletonData = spine::SkeletonDataMgr::getInstance()->retainByUUID("bench");
        for (int i = 0; i < kSkeletons; ++i) {
            auto* skeleton = new spine::Skeleton(skeletonData);
            auto* stateData = new spine::AnimationStateData(skeletonData);
            auto* state = new spine::AnimationState(stateData);
            startMix(*state, *skeleton, i);
            skeletons.push_back(skeleton);
            stateDatas.push_back(stateData);
            states.push_back(state);
        }
        spine::SkeletonDataMgr::getInstance()->releaseByUUID("bench");
        world.setSize(64 * 2, 0);
    }
    ~RuntimeScene() {
        for (size_t i = 0; i < states.size(); ++i) {
            states[i]->destroy();
            delete stateDatas[i];
            delete skeletons[i];
        }
    }

    float frame() {
        float sum = 0;
        for (size_t i = 0; i < skeletons.size(); ++i) {
            spine::Skeleton& skeleton = *skeletons[i];
            skeleton.update(kStep);
            states[i]->update(kStep);
            states[i]->apply(skeleton);
            skeleton.updateWorldTransform();
            for (spine::Slot* slot : skeleton.getDrawOrder()) {
                spine::Attachment* attachment = slot->getAttachment();
                if (attachment == nullptr) {
                    continue;
                }
                if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
                    static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(),
                                                                                          world.buffer(), 0);
                } else if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
                    auto* mesh = static_cast<spine::MeshAttachment*>(attachment);
                    mesh->computeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), world.buffer(), 0);
                }
                sum += world[0];
            }
        }
        return sum;
    }

    SharedData data;
    std::vector<spine::Skeleton*> skeletons;
    std::vector<spine::AnimationStateData*> stateDatas;
    std::vector<spine::AnimationState*> states;
    spine::Vector<float> world;
};

void BM_SkeletonAnimationFrame(benchmark::State& bench) {
    EngineScene scene;
    if (scene.animations.empty()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : bench) {
        scene.frame();
    }
    perSkeleton(bench);
}
BENCHMARK(BM_SkeletonAnimationFrame);

// The same with batching on: vertices written in world space.
void BM_SkeletonAnimationFrameBatched(benchmark::State& bench) {
    EngineScene scene;
    if (scene.animations.empty()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (spine::SkeletonAnimation* animation : scene.animations) {
        animation->setBatchEnabled(true);
    }
    for (auto _ : bench) {
        scene.frame();
    }
    perSkeleton(bench);
}
BENCHMARK(BM_SkeletonAnimationFrameBatched);

void BM_RuntimePoseAndWorldVertices(benchmark::State& bench) {
    RuntimeScene scene;
    if (scene.skeletons.empty()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : bench) {
        benchmark::DoNotOptimize(scene.frame());
    }
    perSkeleton(bench);
}
BENCHMARK(BM_RuntimePoseAndWorldVertices);

} // namespace
