// Skeletal animation per frame: a 50-bone skeleton mixing two animations
// (state update, apply, world transform), then the world vertices of its 30
// region and mesh attachments. Goal: under 10 us per skeleton per frame.

#include "editor-support/spine/spine.h"
#include "support/BenchSkeleton.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Loads the generated skeleton for each benchmark and leaves it mid-mix, so every timed frame
// blends two animations. Members are destroyed in reverse order, so the skeleton and state data go
// before the skeleton data, and that goes before the atlas it was read with.
struct Scene {
    Scene() {
        // The atlas is parsed from in-memory text, with an empty directory and no texture loader.
        atlas.reset(new spine::Atlas(keelbench::kBenchAtlas, static_cast<int>(std::strlen(keelbench::kBenchAtlas)), "",
                                     nullptr));
        spine::SkeletonJson reader(atlas.get());
        data.reset(reader.readSkeletonData(keelbench::benchSkeleton().c_str()));
        // A parse failure leaves data and skeleton null; each benchmark checks skeleton and skips.
        if (!data) return;
        skeleton.reset(new spine::Skeleton(data.get()));
        stateData.reset(new spine::AnimationStateData(data.get()));
        stateData->setDefaultMix(1e6f);  // stays mixing for the whole run
        state = new spine::AnimationState(stateData.get());
        state->setAnimation(0, "a", true);
        // "a" plays for 0.3 s. Switching to "b" then starts a mix that the 1e6 s default duration
        // never finishes, and the 0.1 s update puts that mix in progress before timing begins.
        state->update(0.3f);
        state->apply(*skeleton);
        state->setAnimation(0, "b", true);
        state->update(0.1f);
        state->apply(*skeleton);
        skeleton->updateWorldTransform();
        // 128 floats: each mesh has 16 vertices (32 floats) and a region writes 8, so one buffer
        // serves every attachment.
        world.setSize(64 * 2, 0);
    }
    ~Scene() {
        // The state is a raw pointer released through destroy(). This body runs before the members
        // are destroyed, so stateData still exists.
        if (state) state->destroy();
    }

    void frame() {
        state->update(1 / 60.0f);
        state->apply(*skeleton);
        skeleton->updateWorldTransform();
    }

    float vertices() {
        float sum = 0;
        for (spine::Slot* slot : skeleton->getDrawOrder()) {
            spine::Attachment* attachment = slot->getAttachment();
            if (!attachment) continue;
            if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
                static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), world.buffer(), 0);
            } else {
                spine::MeshAttachment* mesh = static_cast<spine::MeshAttachment*>(attachment);
                mesh->computeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), world.buffer(), 0);
            }
            // Reading one output per attachment gives the caller a value for DoNotOptimize, which
            // keeps the vertex work from being dropped.
            sum += world[0];
        }
        return sum;
    }

    std::unique_ptr<spine::Atlas> atlas;
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::Skeleton> skeleton;
    std::unique_ptr<spine::AnimationStateData> stateData;
    spine::AnimationState* state = nullptr;
    spine::Vector<float> world;
};

void BM_SkeletonMixedFrame(benchmark::State& bench) {
    Scene scene;
    if (!scene.skeleton) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : bench) scene.frame();
}
BENCHMARK(BM_SkeletonMixedFrame);

void BM_WorldVertices30Attachments(benchmark::State& bench) {
    Scene scene;
    if (!scene.skeleton) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : bench) benchmark::DoNotOptimize(scene.vertices());
}
BENCHMARK(BM_WorldVertices30Attachments);

void BM_FullSkeletonFrame(benchmark::State& bench) {
    Scene scene;
    if (!scene.skeleton) {
        bench.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : bench) {
        scene.frame();
        benchmark::DoNotOptimize(scene.vertices());
    }
}
BENCHMARK(BM_FullSkeletonFrame);

} // namespace
