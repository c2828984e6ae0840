// A skeleton's clipping outline per frame: the outline made clockwise, cut
// into ears and merged into convex pieces (clipStart), then a region's two
// triangles clipped by it, for round outlines and for stars (every other
// corner reflex, the most a file can ask of the ear search) of 300, 1,000
// and 5,000 points; on a bone that moves every frame, and on one that stands
// still (the pieces are kept). The frame's whole clipping cost; the goal is
// under 1 ms a frame for any outline up to 1,000 points.
//
// Besides: outlines of random points, crossing themselves everywhere, of
// 5,000 and 20,000 points; and the first clip of a large mesh (5,000 triangles inside a square,
// in one call on a new clipper, beside a warm one), which must cost about
// what a warm clip does, not grow with the square of the mesh.

#include "editor-support/spine/spine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A skeleton whose slot "clip" holds a clipping attachment of the points
// [x, y, ...] on the root bone, ending at the slot "art".
std::string clipSkeletonJson(const std::vector<double>& points) {
    std::string vertices;
    for (size_t i = 0; i < points.size(); i += 2) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.4f, %.4f", i == 0 ? "" : ", ", points[i], points[i + 1]);
        vertices += pair;
    }
    return R"({"bones": [{"name": "root"}],
      "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "art", "bone": "root"}],
      "skins": [{"name": "default", "attachments": {"clip": {"clip": {"type": "clipping", "end": "art",
        "vertexCount": )" +
           std::to_string(points.size() / 2) + R"(, "vertices": [)" + vertices + "]}}}}]}";
}

// `points` points around the origin, clockwise.
std::string clipSkeletonJson(int points, bool star) {
    std::vector<double> outline;
    for (int i = 0; i < points; ++i) {
        const double angle = 6.283185307179586 * i / points;
        const double radius = star && i % 2 == 1 ? 60.0 : 100.0;
        outline.push_back(radius * std::cos(angle));
        outline.push_back(-radius * std::sin(angle));
    }
    return clipSkeletonJson(outline);
}

// The skeleton of clipSkeletonJson, posed; `clip` is null when it did not
// load (the bench is then skipped with the reason).
struct ClipSkeleton {
    ClipSkeleton(benchmark::State& bench, const std::string& json) : data(reader.readSkeletonData(json.c_str())) {
        if (!data) {
            bench.SkipWithError("skeleton did not load");
            return;
        }
        skeleton.reset(new spine::Skeleton(data.get()));
        skeleton->updateWorldTransform();
        clipSlot = skeleton->findSlot("clip");
        clip = static_cast<spine::ClippingAttachment*>(clipSlot->getAttachment());
    }

    spine::Atlas atlas{"", 0, "", nullptr};
    spine::SkeletonJson reader{&atlas};
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::Skeleton> skeleton;
    spine::Slot* clipSlot = nullptr;
    spine::ClippingAttachment* clip = nullptr;
};

// Clipping frames of the skeleton `json`: clipStart, the region's two
// triangles, clipEnd; the root bone turned a little each frame when moving.
void clippedFrames(benchmark::State& bench, const std::string& json, bool moving) {
    ClipSkeleton scene(bench, json);
    if (scene.clip == nullptr) {
        return;
    }
    spine::Skeleton& skeleton = *scene.skeleton;
    spine::Slot* clipSlot = scene.clipSlot;
    spine::Slot* artSlot = skeleton.findSlot("art");
    spine::ClippingAttachment* clip = scene.clip;
    // A 100 x 100 region over the middle, as records of x, y, u, v.
    float quad[] = {-50, -50, 0, 1, 50, -50, 1, 1, 50, 50, 1, 0, -50, 50, 0, 0};
    unsigned short triangles[] = {0, 1, 2, 2, 3, 0};
    spine::SkeletonClipping clipper;
    size_t pieces = 0, clipped = 0;
    spine::Bone& root = *skeleton.getRootBone();
    int frame = 0;
    for (auto _ : bench) {
        if (moving) {
            root.setRotation(static_cast<float>(++frame % 360) * 0.01f);
            skeleton.updateWorldTransform();
        }
        pieces = clipper.clipStart(*clipSlot, clip);
        clipper.clipTriangles(quad, triangles, 6, quad + 2, 4);
        clipped = clipper.getClippedVertices().size() / 2;
        clipper.clipEnd(*artSlot);
    }
    bench.counters["pieces"] = static_cast<double>(pieces);
    bench.counters["clipped_vertices"] = static_cast<double>(clipped);
}

void BM_ClippedFrame(benchmark::State& bench) {
    const int points = static_cast<int>(bench.range(0));
    clippedFrames(bench, clipSkeletonJson(points, bench.range(1) != 0), bench.range(2) != 0);
}
BENCHMARK(BM_ClippedFrame)
    ->ArgNames({"points", "star", "moving"})
    ->ArgsProduct({{300, 1000, 5000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// An outline of points scattered at random over a 200 x 200 square: its
// edges cross everywhere, so ears run out and the cuts fall back to the
// last convex corner, and the ear triangles are long and thin. Moving.
void BM_SelfCrossingOutline(benchmark::State& bench) {
    const int points = static_cast<int>(bench.range(0));
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::vector<double> outline;
    for (int i = 0; i < points * 2; ++i) outline.push_back(coordinate(random));
    clippedFrames(bench, clipSkeletonJson(outline), true);
}
BENCHMARK(BM_SelfCrossingOutline)->ArgNames({"points"})->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A 50 x 50 grid (5,000 triangles, records x, y, u, v) wholly inside the
// square (0, 0) to (100, 100), clipped in one call: on a new clipper each
// time (its output buffers grow from nothing), or on one that clipped it
// before.
void BM_LargeMeshClip(benchmark::State& bench) {
    const bool fresh = bench.range(0) != 0;
    ClipSkeleton scene(bench, clipSkeletonJson({0, 0, 0, 100, 100, 100, 100, 0}));
    if (scene.clip == nullptr) {
        return;
    }
    const int side = 50;
    std::vector<float> records;
    for (int j = 0; j <= side; ++j) {
        for (int i = 0; i <= side; ++i) {
            records.insert(records.end(), {1 + 1.96f * i, 1 + 1.96f * j, static_cast<float>(i) / side,
                                           static_cast<float>(j) / side});
        }
    }
    std::vector<unsigned short> triangles;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const int a = j * (side + 1) + i, c = a + side + 1;
            for (int index : {a, a + 1, c + 1, a, c + 1, c}) triangles.push_back(static_cast<unsigned short>(index));
        }
    }
    std::unique_ptr<spine::SkeletonClipping> warm(new spine::SkeletonClipping());
    size_t clipped = 0;
    for (auto _ : bench) {
        std::unique_ptr<spine::SkeletonClipping> made(fresh ? new spine::SkeletonClipping() : nullptr);
        spine::SkeletonClipping& clipper = fresh ? *made : *warm;
        clipper.clipStart(*scene.clipSlot, scene.clip);
        clipper.clipTriangles(records.data(), triangles.data(), triangles.size(), records.data() + 2, 4);
        clipped = clipper.getClippedVertices().size() / 2;
        clipper.clipEnd();
    }
    bench.counters["clipped_vertices"] = static_cast<double>(clipped);
}
BENCHMARK(BM_LargeMeshClip)->ArgNames({"new_clipper"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
