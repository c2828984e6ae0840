// 200 cached players of one skeleton of 50 bones and 30 region and mesh
// attachments (bench/support/BenchSkeleton), all replaying the one cache
// their uuid shares, through a whole middleware frame (update: time and
// frame index; render: the frame's vertices and indices copied into the
// shared buffers, batches and their effects; no device, so the upload is
// not timed). Beside them, in the same run, 200 skeleton animations of the
// same skeleton doing the same in real time. Every skeleton plays the
// looping 1 s animation "a", the players spread over its frames; the cache
// is built before the timing starts.
//
// Goal: a cached player costs at most a quarter of a real-time skeleton.
// The counter "per_skeleton" is the time per skeleton of a frame;
// "cache_bytes_per_second" the memory the cache holds per second of
// animation (60 frames).

#include <benchmark/benchmark.h>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "support/BenchSkeletonData.h"
#include "support/MiddlewareFrame.h"

namespace {

constexpr int kSkeletons = 200;
constexpr float kStep = 1.0f / 60;

void perSkeleton(benchmark::State& state) { keelbench::reportPerSkeleton(state, kSkeletons); }

// Nodes with custom assemblers and a template effect, and the frame.
struct Scene {
    Scene() {
        effect = new keel::renderer::EffectVariant();
        for (int i = 0; i < kSkeletons; ++i) {
            nodes.push_back(keelbench::newAssembledNode());
        }
    }
    ~Scene() {
        for (keel::Ref* skeleton : skeletons) {
            skeleton->release();
        }
        spine::SkeletonCacheMgr::destroyInstance();
        for (keel::renderer::NodeProxy* node : nodes) {
            node->release();
        }
        effect->release();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static void frame() { keelbench::middlewareFrame(kStep); }

    keelbench::BenchSkeletonData data{"bench"};
    keel::renderer::EffectVariant* effect = nullptr;
    std::vector<keel::renderer::NodeProxy*> nodes;
    std::vector<keel::Ref*> skeletons;
};

void BM_CachedPlayersFrame(benchmark::State& bench) {
    Scene scene;
    if (!scene.data.isLoaded()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    spine::SkeletonCache* cache = nullptr;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* player = new spine::SkeletonCacheAnimation("bench", true);
        player->bindNodeProxy(scene.nodes[i]);
        player->setEffect(scene.effect);
        player->setAnimation("a", true);
        scene.skeletons.push_back(player);
        cache = player->getSkeletonCache();
    }
    cache->updateToFrame("a", -1);
    for (int i = 0; i < kSkeletons; ++i) {
        static_cast<spine::SkeletonCacheAnimation*>(scene.skeletons[i])->update(kStep * static_cast<float>(i % 60));
    }
    Scene::frame();
    for (auto _ : bench) {
        Scene::frame();
    }
    perSkeleton(bench);
    const spine::SkeletonCache::AnimationData* data = cache->findAnimationData("a");
    const double seconds = static_cast<double>(data->getFrameCount()) / 60;
    bench.counters["cache_bytes_per_second"] = static_cast<double>(data->getByteSize()) / seconds;
    bench.counters["frames"] = static_cast<double>(data->getFrameCount());
}
BENCHMARK(BM_CachedPlayersFrame);

void BM_RealTimeSkeletonsFrame(benchmark::State& bench) {
    Scene scene;
    if (!scene.data.isLoaded()) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (int i = 0; i < kSkeletons; ++i) {
        auto* animation = new spine::SkeletonAnimation();
        animation->initWithUUID("bench");
        animation->bindNodeProxy(scene.nodes[i]);
        animation->setEffect(scene.effect);
        animation->setAnimation(0, "a", true);
        animation->update(kStep * static_cast<float>(i % 60));
        scene.skeletons.push_back(animation);
    }
    Scene::frame();
    for (auto _ : bench) {
        Scene::frame();
    }
    perSkeleton(bench);
}
BENCHMARK(BM_RealTimeSkeletonsFrame);

} // namespace
