// The skeleton cache: frames built as far as asked, completion at the
// runtime's complete event, the 120 s stop, segments and colour ranges, and
// frames that go stale on a skin change and are built again when asked.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "scripting/support/EngineFixture.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"

namespace keeltest {
namespace {

using spine::SkeletonCache;
using FrameData = SkeletonCache::FrameData;

// "a" moves the root from x 0 to 10 in 1 s; "b" from y 0 to 10 in 0.5 s;
// "long" lasts 200 s. One white square on the root.
std::string movingSkeleton() {
    return skeletonJson(R"({"name": "s", "bone": "root", "attachment": "q"})",
                        "\"s\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}",
                        R"("a": {"bones": {"root": {"translate": [{"x": 0}, {"time": 1, "x": 10}]}}},
                           "b": {"bones": {"root": {"translate": [{"y": 0}, {"time": 0.5, "y": 10}]}}},
                           "long": {"bones": {"root": {"translate": [{"x": 0}, {"time": 200, "x": 10}]}}})");
}

class SkeletonCacheTest : public SkeletonFrame {
protected:
    void TearDown() override {
        spine::SkeletonCacheMgr::destroyInstance();
        SkeletonFrame::TearDown();
    }

    SkeletonCache* makeCache(const std::string& json, const std::string& uuid = "cache") {
        if (!spine::SkeletonDataMgr::getInstance()->hasSkeletonData(uuid)) {
            EXPECT_EQ(loadJsonSkeleton(uuid, json, pages), "");
        }
        auto* cache = new SkeletonCache();
        kept.push_back(cache);
        cache->initWithUUID(uuid);
        return cache;
    }

    static std::vector<uint16_t> indicesOf(const FrameData& frame) {
        std::vector<uint16_t> values(frame.getIB().getCurPos() / 2);
        std::memcpy(values.data(), frame.getIB().getBuffer(), values.size() * 2);
        return values;
    }
    static float vertexFloat(const FrameData& frame, size_t vertex, size_t word) {
        float value = 0;
        std::memcpy(&value, frame.getVB().getBuffer() + vertex * 24 + word * 4, 4);
        return value;
    }
    static uint32_t vertexWord(const FrameData& frame, size_t vertex, size_t word) {
        uint32_t value = 0;
        std::memcpy(&value, frame.getVB().getBuffer() + vertex * 24 + word * 4, 4);
        return value;
    }
    // The first frame of a skeleton of `slots` and `attachments` whose one
    // animation, "still", keys nothing; null when it cannot be built.
    const FrameData* stillFrame(const std::string& slots, const std::string& attachments) {
        SkeletonCache* cache = makeCache(skeletonJson(slots, attachments, R"("still": {})"));
        SkeletonCache::AnimationData* data = cache->buildAnimationData("still");
        if (data == nullptr) {
            return nullptr;
        }
        cache->updateToFrame("still", 0);
        return data->getFrameData(0);
    }
    static float rootX(SkeletonCache::AnimationData* data, size_t frame) {
        return data->getFrameData(frame)->getBones().at(0).x;
    }
};

TEST_F(SkeletonCacheTest, FramesAreBuiltUpToTheOneAskedForEachAtItsTime) {
    SkeletonCache* cache = makeCache(movingSkeleton());
    SkeletonCache::AnimationData* a = cache->buildAnimationData("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache->buildAnimationData("a"), a);
    EXPECT_EQ(cache->buildAnimationData("nope"), nullptr);
    EXPECT_EQ(a->getFrameCount(), 0u);

    cache->updateToFrame("a", 10);
    EXPECT_EQ(a->getFrameCount(), 11u);
    EXPECT_FALSE(a->isComplete());
    EXPECT_NEAR(a->getTotalTime(), 11.0f / 60, 1e-5f);
    cache->updateToFrame("a", 4);
    EXPECT_EQ(a->getFrameCount(), 11u);
    // Frame k is the pose after k + 1 steps of 1/60 s: the first one is a
    // step in.
    for (size_t k : {0u, 1u, 5u, 10u}) {
        EXPECT_NEAR(rootX(a, k), 10.0f * (k + 1) / 60, 1e-4f) << "frame " << k;
    }
    // The square's vertices moved with it.
    const FrameData& frame = *a->getFrameData(5);
    float sumX = 0;
    for (size_t i = 0; i < 4; ++i) {
        sumX += vertexFloat(frame, i, 0);
    }
    EXPECT_NEAR(sumX / 4, 1, 1e-4f);
}

TEST_F(SkeletonCacheTest, CachingStopsAtTheFrameTheRuntimeReportsComplete) {
    SkeletonCache* cache = makeCache(movingSkeleton());
    SkeletonCache::AnimationData* a = cache->buildAnimationData("a");
    cache->updateToFrame("a", -1);
    ASSERT_TRUE(a->isComplete());
    // 1 s: frame 59, 60 steps in, is the end (not a frame later, as summed
    // frame times would have it).
    const size_t count = a->getFrameCount();
    ASSERT_EQ(count, 60u);
    EXPECT_FLOAT_EQ(rootX(a, 59), 10);
    EXPECT_LT(rootX(a, 58), 10);
    cache->updateToFrame("a", 200);
    cache->updateToFrame("a", -1);
    EXPECT_EQ(a->getFrameCount(), count);
    EXPECT_FALSE(a->reachedTimeLimit());
    EXPECT_TRUE(a->isEnded());
}

TEST_F(SkeletonCacheTest, FrameKIsTheRealTimePoseAfterKPlusOneStepsUpToTheCompletingOne) {
    // 0.24 s moving the root and turning the hand, with a square on each.
    const std::string json = skeletonJson(
        R"({"name": "s", "bone": "root", "attachment": "q"}, {"name": "h", "bone": "hand", "attachment": "q"})",
        "\"s\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"h\": {" + regionJson("q", "white", 2, 0, 2, 2) + "}",
        R"("turn": {"bones": {"root": {"translate": [{"x": 0, "y": 0}, {"time": 0.24, "x": 10, "y": 5}]},
                              "hand": {"rotate": [{"angle": 0}, {"time": 0.24, "angle": -90}]}}})");
    SkeletonCache* cache = makeCache(json, "turn");
    SkeletonCache::AnimationData* data = cache->buildAnimationData("turn");
    cache->updateToFrame("turn", -1);
    ASSERT_TRUE(data->isComplete());
    // 14.4 steps long: the runtime reports completion in the 15th, frame 14.
    ASSERT_EQ(data->getFrameCount(), 15u);

    auto* realTime = new spine::SkeletonAnimation();
    kept.push_back(realTime);
    realTime->initWithUUID("turn");
    int steps = 0;
    int completedAt = 0;
    realTime->setCompleteListener([&](spine::TrackEntry*) { completedAt = completedAt != 0 ? completedAt : steps; });
    realTime->setAnimation(0, "turn", false);
    spine::Skeleton& skeleton = *realTime->getSkeleton();
    for (size_t k = 0; k < data->getFrameCount(); ++k) {
        ++steps;
        realTime->update(SkeletonCache::kFrameTime);
        const FrameData& frame = *data->getFrameData(k);
        ASSERT_EQ(frame.getBones().size(), skeleton.getBones().size());
        for (size_t i = 0; i < frame.getBones().size(); ++i) {
            const SkeletonCache::BoneTransform& cached = frame.getBones()[i];
            const spine::Bone& bone = *skeleton.getBones()[i];
            const std::vector<float> expected = {bone.getA(), bone.getB(), bone.getC(),
                                                 bone.getD(), bone.getWorldX(), bone.getWorldY()};
            const std::vector<float> actual = {cached.a, cached.b, cached.c, cached.d, cached.x, cached.y};
            for (size_t v = 0; v < 6; ++v) {
                EXPECT_NEAR(actual[v], expected[v], 1e-4f) << "frame " << k << ", bone " << i << ", value " << v;
            }
        }
        // The squares in draw order, where the real-time bones put them.
        ASSERT_EQ(frame.getVB().getCurPos(), 8u * 24) << "frame " << k;
        for (size_t s = 0; s < 2; ++s) {
            spine::Slot& slot = *skeleton.getDrawOrder()[s];
            float world[8];
            auto* region = static_cast<spine::RegionAttachment*>(slot.getAttachment());
            region->computeWorldVertices(slot.getBone(), world, 0, 2);
            for (size_t v = 0; v < 4; ++v) {
                EXPECT_NEAR(vertexFloat(frame, s * 4 + v, 0), world[v * 2], 1e-4f) << "frame " << k;
                EXPECT_NEAR(vertexFloat(frame, s * 4 + v, 1), world[v * 2 + 1], 1e-4f) << "frame " << k;
            }
        }
    }
    EXPECT_EQ(completedAt, 15);
}

TEST_F(SkeletonCacheTest, ALongAnimationStopsAfter120SecondsWithoutCompleting) {
    SkeletonCache* cache = makeCache(movingSkeleton());
    SkeletonCache::AnimationData* data = cache->buildAnimationData("long");
    cache->updateToFrame("long", -1);
    EXPECT_FALSE(data->isComplete());
    EXPECT_TRUE(data->reachedTimeLimit());
    EXPECT_TRUE(data->isEnded());
    EXPECT_GT(data->getTotalTime(), SkeletonCache::kMaxCacheTime);
    EXPECT_NEAR(static_cast<double>(data->getFrameCount()), 7200, 2);
    const size_t count = data->getFrameCount();
    cache->updateToFrame("long", static_cast<int>(count) + 10);
    EXPECT_EQ(data->getFrameCount(), count);
}

TEST_F(SkeletonCacheTest, SwitchingAnimationsBuildsOnlyWhatIsAskedAndResumesWhereItStopped) {
    SkeletonCache* cache = makeCache(movingSkeleton());
    SkeletonCache::AnimationData* a = cache->buildAnimationData("a");
    SkeletonCache::AnimationData* b = cache->buildAnimationData("b");
    cache->updateToFrame("a", 5);
    cache->updateToFrame("b", 3);
    EXPECT_EQ(a->getFrameCount(), 6u);
    EXPECT_EQ(b->getFrameCount(), 4u);
    // b starts from the setup pose, not where a left the root.
    EXPECT_NEAR(rootX(b, 3), 0, 1e-4f);
    EXPECT_NEAR(b->getFrameData(3)->getBones().at(0).y, 10.0f * 4 / 30, 1e-4f);
    cache->updateToFrame("a", 40);
    EXPECT_EQ(a->getFrameCount(), 41u);
    // The same frames as a cache that built a alone, in one go.
    SkeletonCache* alone = makeCache("", "cache");
    SkeletonCache::AnimationData* reference = alone->buildAnimationData("a");
    alone->updateToFrame("a", 40);
    for (size_t k = 0; k <= 40; ++k) {
        EXPECT_NEAR(rootX(a, k), rootX(reference, k), 1e-4f) << "frame " << k;
    }
}

TEST_F(SkeletonCacheTest, AttachmentsSharingTextureAndBlendModeFormOneSegment) {
    // Two white squares, an additive white one, then a blue one.
    const FrameData* built =
        stillFrame(R"({"name": "s1", "bone": "root", "attachment": "q", "color": "ff000080"},
                      {"name": "s2", "bone": "root", "attachment": "q"},
                      {"name": "s3", "bone": "root", "attachment": "q", "blend": "additive"},
                      {"name": "s4", "bone": "root", "attachment": "q", "dark": "00ff00"})",
                   "\"s1\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"s2\": {" +
                       regionJson("q", "white", 4, 0, 2, 2) + "}, \"s3\": {" + regionJson("q", "white", 8, 0, 2, 2) +
                       "}, \"s4\": {" + regionJson("q", "blue", 12, 0, 2, 2) + "}");
    ASSERT_NE(built, nullptr);
    const FrameData& frame = *built;
    ASSERT_EQ(frame.getSegmentCount(), 3u);
    const auto& segments = frame.getSegments();
    EXPECT_EQ(segments[0].indexCount, 12);
    EXPECT_EQ(segments[0].vertexFloatCount, 48);
    EXPECT_EQ(segments[0].blendMode, 0);
    EXPECT_EQ(segments[0].getTexture(), pages["white.png"]);
    EXPECT_EQ(segments[1].indexCount, 6);
    EXPECT_EQ(segments[1].blendMode, 1);
    EXPECT_EQ(segments[2].getTexture(), pages["blue.png"]);
    // Indices relative to each segment's first vertex.
    EXPECT_EQ(indicesOf(frame), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 1, 2, 2, 3, 0,
                                                       0, 1, 2, 2, 3, 0}));
    // One colour range per colour change: half red, then white (twice), then white with green dark.
    ASSERT_EQ(frame.getColorCount(), 3u);
    const auto& colors = frame.getColors();
    EXPECT_EQ(colors[0].vertexFloatOffset, 24);
    EXPECT_EQ(colors[1].vertexFloatOffset, 72);
    EXPECT_EQ(colors[2].vertexFloatOffset, 96);
    EXPECT_FLOAT_EQ(colors[0].finalColor.r, 255);
    EXPECT_FLOAT_EQ(colors[0].finalColor.g, 0);
    EXPECT_NEAR(colors[0].finalColor.a, 128, 0.01f);
    EXPECT_FLOAT_EQ(colors[2].darkColor.g, 255);
    EXPECT_FLOAT_EQ(colors[2].darkColor.a, 0);
    // The records carry the range's colour words.
    EXPECT_EQ(bytesOf(vertexWord(frame, 0, 4)), (std::vector<int>{255, 0, 0, 128}));
    EXPECT_EQ(bytesOf(vertexWord(frame, 12, 5)), (std::vector<int>{0, 255, 0, 0}));
}

// A mesh of `count` vertices on "white" with two triangles, its first three
// vertices and (where 16-bit indices reach them) its last three.
std::string bigMeshJson(const std::string& key, size_t count) {
    std::string uvs;
    std::string vertices;
    for (size_t i = 0; i < count; ++i) {
        const std::string sep = i == 0 ? "" : ", ";
        uvs += sep + (i % 2 == 0 ? "0, 0" : "1, 1");
        vertices += sep + std::to_string(i % 100) + ", " + std::to_string(i % 2);
    }
    return "\"" + key + "\": {\"type\": \"mesh\", \"path\": \"white\", \"uvs\": [" + uvs +
           "], \"triangles\": [0, 1, 2" +
           (count <= 65536 ? ", " + std::to_string(count - 3) + ", " + std::to_string(count - 2) + ", " +
                                 std::to_string(count - 1)
                           : std::string(", 0, 1, 2")) +
           "], \"vertices\": [" + vertices + "], \"hull\": 3}";
}

TEST_F(SkeletonCacheTest, SegmentsStayWithin65535VerticesAndLargerAttachmentsAreLeftOut) {
    const FrameData* built =
        stillFrame(R"({"name": "m1", "bone": "root", "attachment": "m"},
                      {"name": "m2", "bone": "root", "attachment": "m"},
                      {"name": "huge", "bone": "root", "attachment": "m"},
                      {"name": "q", "bone": "root", "attachment": "q"})",
                   "\"m1\": {" + bigMeshJson("m", 40000) + "}, \"m2\": {" + bigMeshJson("m", 40000) +
                       "}, \"huge\": {" + bigMeshJson("m", 65536) + "}, \"q\": {" +
                       regionJson("q", "white", 0, 0, 2, 2) + "}");
    ASSERT_NE(built, nullptr);
    const FrameData& frame = *built;
    // Same texture and blend mode, but each 40,000-vertex mesh in a segment
    // of its own; the 65,536-vertex one cannot be indexed and is left out;
    // the square joins the second mesh.
    ASSERT_EQ(frame.getSegmentCount(), 2u);
    EXPECT_EQ(frame.getSegments()[0].vertexFloatCount, 40000 * 6);
    EXPECT_EQ(frame.getSegments()[1].vertexFloatCount, 40004 * 6);
    const std::vector<uint16_t> indices = indicesOf(frame);
    ASSERT_EQ(indices.size(), 18u);
    EXPECT_EQ(indices[6], 0);
    EXPECT_EQ(indices[11], 39999);
    EXPECT_EQ(indices[12], 40000);
}

TEST_F(SkeletonCacheTest, AttachmentsOnAPageWithoutTextureAreSkipped) {
    // Released at the end like the rest.
    kept.push_back(pages["black.png"]);
    pages.erase("black.png");
    const FrameData* built = stillFrame(R"({"name": "dark", "bone": "root", "attachment": "q"},
                                           {"name": "lit", "bone": "root", "attachment": "q"})",
                                        "\"dark\": {" + regionJson("q", "black", 0, 0, 2, 2) + "}, \"lit\": {" +
                                            regionJson("q", "white", 4, 0, 2, 2) + "}");
    ASSERT_NE(built, nullptr);
    const FrameData& frame = *built;
    ASSERT_EQ(frame.getSegmentCount(), 1u);
    EXPECT_EQ(frame.getSegments()[0].getTexture(), pages["white.png"]);
    EXPECT_EQ(frame.getVB().getCurPos(), 4u * 24);
}

TEST_F(SkeletonCacheTest, ASkinChangeLeavesFramesStaleUntilTheyAreAskedForAgain) {
    SkeletonCache* cache = makeCache(movingSkeleton());
    SkeletonCache::AnimationData* a = cache->buildAnimationData("a");
    SkeletonCache::AnimationData* b = cache->buildAnimationData("b");
    cache->updateToFrame("a", -1);
    cache->updateToFrame("b", 5);
    const size_t bytes = a->getFrameData(29)->getVB().getCurPos();
    cache->updateAnimationCache("nope");
    EXPECT_FALSE(a->getFrameData(29)->isStale());

    // The square goes: every frame of every animation is stale, complete stays complete.
    cache->setAttachment("s", nullptr);
    cache->updateAllAnimationCache();
    EXPECT_TRUE(a->getFrameData(29)->isStale());
    EXPECT_TRUE(b->getFrameData(5)->isStale());
    EXPECT_TRUE(a->isComplete());
    const size_t count = a->getFrameCount();
    EXPECT_EQ(a->getFrameData(29)->getVB().getCurPos(), bytes);

    // Built again at its time: 30 steps, half of a.
    const FrameData* again = cache->frameAt(a, 29);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isStale());
    EXPECT_EQ(again->getVB().getCurPos(), 0u);
    EXPECT_EQ(again->getSegmentCount(), 0u);
    EXPECT_NEAR(again->getBones().at(0).x, 5, 1e-4f);
    EXPECT_TRUE(a->getFrameData(28)->isStale());
    // Asking for a frame makes it current too.
    cache->updateToFrame("b", 5);
    EXPECT_FALSE(b->getFrameData(5)->isStale());
    EXPECT_EQ(a->getFrameCount(), count);
    EXPECT_EQ(cache->frameAt(a, static_cast<int>(count)), nullptr);
    EXPECT_EQ(cache->frameAt(nullptr, 0), nullptr);
}

TEST_F(SkeletonCacheTest, ACacheWithoutSkeletonBuildsNothing) {
    auto* cache = new SkeletonCache();
    kept.push_back(cache);
    const CapturedOutput output = captureOutput([&] { cache->initWithUUID("missing"); });
    EXPECT_EQ(output.out, "Spine: no skeleton data under the uuid missing\n");
    EXPECT_EQ(cache->getSkeleton(), nullptr);
    EXPECT_EQ(cache->buildAnimationData("a"), nullptr);
    cache->updateToFrame("a", 5);
    cache->updateAllAnimationCache();
    cache->update(1);
    EXPECT_EQ(cache->getByteSize(), 0u);
}

} // namespace
} // namespace keeltest
