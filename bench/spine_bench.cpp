// Skeletal animation per frame: a 50-bone skeleton mixing two animations
// (state update, apply, world transform), then the world vertices of its 30
// region and mesh attachments. Goal: under 10 us per skeleton per frame.

#include "editor-support/spine/spine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const char kAtlas[] = "\npage.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                      "img\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";

// 50 bones in five limbs of ten; 30 slots on every other limb bone but the
// root, alternating regions and 16-vertex meshes weighted to two bones.
// Animations "a" and "b" rotate and move every bone on eased curves and
// fade the slots.
std::string benchSkeleton() {
    std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b0"})";
    for (int i = 1; i < 50; ++i) {
        int parent = (i - 1) % 10 == 0 ? 0 : i - 1;
        json += ",{\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(parent) +
                "\", \"x\": 10, \"rotation\": " + std::to_string(i * 7 % 40) + ", \"length\": 10}";
    }
    json += "], \"slots\": [";
    for (int s = 0; s < 30; ++s) {
        int bone = 1 + s + s / 5;
        json += std::string(s ? "," : "") + "{\"name\": \"s" + std::to_string(s) + "\", \"bone\": \"b" +
                std::to_string(bone) + "\", \"attachment\": \"a" + std::to_string(s) + "\"}";
    }
    json += R"(], "skins": [{"name": "default", "attachments": {)";
    for (int s = 0; s < 30; ++s) {
        int bone = 1 + s + s / 5;
        json += std::string(s ? "," : "") + "\"s" + std::to_string(s) + "\": {\"a" + std::to_string(s) + "\": ";
        if (s % 2 == 0) {
            json += R"({"path": "img", "width": 20, "height": 10, "rotation": 5}})";
            continue;
        }
        std::string uvs, vertices, triangles;
        for (int v = 0; v < 16; ++v) {
            int gx = v % 4, gy = v / 4;
            uvs += std::string(v ? "," : "") + std::to_string(gx / 3.0) + "," + std::to_string(gy / 3.0);
            vertices += std::string(v ? "," : "") + "2," + std::to_string(bone) + "," + std::to_string(gx * 3) + "," +
                        std::to_string(gy * 3) + ",0.6," + std::to_string(bone - 1) + "," + std::to_string(gx * 3 + 10) +
                        "," + std::to_string(gy * 3) + ",0.4";
        }
        for (int gy = 0; gy < 3; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                int i = gy * 4 + gx;
                triangles += std::string(triangles.empty() ? "" : ",") + std::to_string(i) + "," + std::to_string(i + 1) +
                             "," + std::to_string(i + 5) + "," + std::to_string(i) + "," + std::to_string(i + 5) + "," +
                             std::to_string(i + 4);
            }
        json += "{\"type\": \"mesh\", \"path\": \"img\", \"uvs\": [" + uvs + "], \"triangles\": [" + triangles +
                "], \"vertices\": [" + vertices + "], \"hull\": 12}}";
    }
    json += "}}], \"animations\": {";
    for (int a = 0; a < 2; ++a) {
        json += std::string(a ? "," : "") + "\"" + (a ? "b" : "a") + "\": {\"bones\": {";
        for (int i = 0; i < 50; ++i) {
            std::string angle = std::to_string((i % 7 - 3) * (a ? 12 : 9));
            json += std::string(i ? "," : "") + "\"b" + std::to_string(i) + "\": {\"rotate\": [" +
                    R"({"curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": )" + angle +
                    R"(, "curve": 0.25, "c3": 0.75}, {"time": 1}], "translate": [{}, {"time": 0.5, "x": 2, "y": )" +
                    std::to_string(a + 1) + R"(}, {"time": 1}]})";
        }
        json += "}, \"slots\": {";
        for (int s = 0; s < 30; s += 3)
            json += std::string(s ? "," : "") + "\"s" + std::to_string(s) +
                    R"(": {"color": [{"color": "ffffffff"}, {"time": 1, "color": "ffffff80"}]})";
        json += "}}";
    }
    json += "}}";
    return json;
}

struct Scene {
    Scene() {
        atlas.reset(new spine::Atlas(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr));
        spine::SkeletonJson reader(atlas.get());
        data.reset(reader.readSkeletonData(benchSkeleton().c_str()));
        if (!data) return;
        skeleton.reset(new spine::Skeleton(data.get()));
        stateData.reset(new spine::AnimationStateData(data.get()));
        stateData->setDefaultMix(1e6f);  // stays mixing for the whole run
        state = new spine::AnimationState(stateData.get());
        state->setAnimation(0, "a", true);
        state->update(0.3f);
        state->apply(*skeleton);
        state->setAnimation(0, "b", true);
        state->update(0.1f);
        state->apply(*skeleton);
        skeleton->updateWorldTransform();
        world.setSize(64 * 2, 0);
    }
    ~Scene() {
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
