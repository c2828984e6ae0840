// A small worked example: a two-bone arm with a
// region and one eased rotation, in JSON and byte by byte in binary.

#include "support/SpineFixtures.h"

#include "editor-support/spine/BinaryInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace spine;
using spine_test::BinaryWriter;

namespace {

// Atlas text for one 20 by 50 region placed at (2, 2) on a 64 by 64 page; SetupPoseAndRegionQuad
// derives its expected UVs from these numbers.
const char kTinyAtlas[] = R"(
tiny.png
size: 64,64
format: RGBA8888
filter: Linear,Linear
repeat: none
arm
  rotate: false
  xy: 2, 2
  size: 20, 50
  orig: 20, 50
  offset: 0, 0
  index: -1
)";

// The arm sits 10 up from root, turned 90 degrees, and its region is offset 25 along the bone and
// turned -90, so the two rotations cancel in world space; wave turns the arm from 0 to 45 degrees
// over one second on a symmetric curve.
const char kTinyJson[] = R"({
  "skeleton": { "hash": "tinyhash01", "spine": "3.8.99", "x": -10, "y": 10, "width": 20, "height": 50 },
  "bones": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "length": 50, "y": 10, "rotation": 90 }
  ],
  "slots": [ { "name": "arm", "bone": "arm", "attachment": "arm" } ],
  "skins": [
    { "name": "default",
      "attachments": { "arm": { "arm": { "x": 25, "rotation": -90, "width": 20, "height": 50 } } } }
  ],
  "animations": {
    "wave": {
      "bones": { "arm": { "rotate": [ { "curve": 0.25, "c3": 0.75 }, { "time": 1, "angle": 45 } ] } }
    }
  }
})";

// The example in binary, byte by byte: 230 bytes.
std::vector<unsigned char> tinyBinary() {
    BinaryWriter w;
    w.str("tinyhash01");
    w.str("3.8.99");
    w.floats({-10, 10, 20, 50});
    w.boolean(false);
    w.varint(1);
    w.str("arm");
    w.varint(2);
    w.str("root");
    w.floats({0, 0, 0, 1, 1, 0, 0, 0});
    w.byte(0), w.byte(0);
    w.str("arm");
    w.varint(0);
    w.floats({90, 0, 10, 1, 1, 0, 0, 50});
    w.byte(0), w.byte(0);
    w.varint(1);
    w.str("arm");
    w.varint(1);
    w.u32(0xffffffff), w.u32(0xffffffff);
    w.varint(1), w.varint(0);
    w.byte(0), w.byte(0), w.byte(0);
    w.varint(1), w.varint(0), w.varint(1), w.varint(1), w.varint(0), w.byte(0), w.varint(0);
    w.floats({-90, 25, 0, 1, 1, 20, 50});
    w.u32(0xffffffff);
    w.varint(0), w.varint(0), w.varint(1);
    w.str("wave");
    w.varint(0);
    w.varint(1), w.varint(1), w.varint(1), w.byte(0), w.varint(2);
    w.floats({0, 0});
    // Curve type 2, the value getCurveType reports after setCurve in the CurveTable test, then the
    // control values 0.25, 0, 0.75, 1 that the JSON gives as curve and c3.
    w.byte(2), w.floats({0.25f, 0, 0.75f, 1});
    w.floats({1, 45});
    for (int i = 0; i < 6; ++i) w.byte(0);
    return w.bytes;
}

// Members are destroyed in reverse order, so the skeleton goes before the data it was built from,
// and the data before the atlas its reader used.
struct Tiny {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

Tiny loadTiny(bool binary) {
    Tiny tiny;
    tiny.atlas.reset(new Atlas(kTinyAtlas, static_cast<int>(std::strlen(kTinyAtlas)), "", nullptr));
    if (binary) {
        std::vector<unsigned char> bytes = tinyBinary();
        SkeletonBinary reader(tiny.atlas.get());
        tiny.data.reset(reader.readSkeletonData(bytes.data(), static_cast<int>(bytes.size())));
        // EXPECT rather than ASSERT, since gtest's fatal assertions only compile in void
        // functions; callers stop instead at ASSERT_TRUE(tiny.skeleton).
        EXPECT_TRUE(tiny.data) << reader.getError().buffer();
    } else {
        SkeletonJson reader(tiny.atlas.get());
        tiny.data.reset(reader.readSkeletonData(kTinyJson));
        EXPECT_TRUE(tiny.data) << reader.getError().buffer();
    }
    if (tiny.data) {
        tiny.skeleton.reset(new Skeleton(tiny.data.get()));
        // The bones' world matrices and positions are filled in by this call, and the setup-pose
        // test reads them straight after loading.
        tiny.skeleton->updateWorldTransform();
    }
    return tiny;
}

class WorkedExample : public testing::TestWithParam<bool> {};

TEST(WorkedExampleBinary, IsTheDocumentedSize) { EXPECT_EQ(230u, tinyBinary().size()); }

TEST_P(WorkedExample, SetupPoseAndRegionQuad) {
    Tiny tiny = loadTiny(GetParam());
    ASSERT_TRUE(tiny.skeleton);
    EXPECT_STREQ("tinyhash01", tiny.data->getHash().buffer());
    EXPECT_FLOAT_EQ(-10, tiny.data->getX());
    Bone* arm = tiny.skeleton->findBone("arm");
    ASSERT_TRUE(arm);
    // Arm at 90 degrees under an unrotated root: a = cos 90 = 0, b = -sin 90 = -1, c = sin 90 = 1,
    // d = cos 90 = 0, and its y of 10 puts it at world (0, 10).
    EXPECT_NEAR(0, arm->getA(), 1e-6);
    EXPECT_NEAR(-1, arm->getB(), 1e-6);
    EXPECT_NEAR(1, arm->getC(), 1e-6);
    EXPECT_NEAR(0, arm->getD(), 1e-6);
    EXPECT_NEAR(0, arm->getWorldX(), 1e-5);
    EXPECT_NEAR(10, arm->getWorldY(), 1e-5);

    Slot* slot = tiny.skeleton->findSlot("arm");
    ASSERT_TRUE(slot->getAttachment());
    ASSERT_TRUE(slot->getAttachment()->getRTTI().isExactly(RegionAttachment::rtti));
    RegionAttachment* region = static_cast<RegionAttachment*>(slot->getAttachment());
    float world[8];
    region->computeWorldVertices(*arm, world, 0, 2);
    // The region centre (25, 0) in bone space maps to world (a*25 + b*0 + 0, c*25 + d*0 + 10) =
    // (0, 35); with the rotations cancelling, the 20 by 50 quad spans x -10..10 and y 10..60.
    const float expected[8] = {10, 10, -10, 10, -10, 60, 10, 60};  // BR, BL, UL, UR
    // u runs from 2/64 = 0.03125 to 22/64 = 0.34375 and v from 2/64 = 0.03125 to 52/64 = 0.8125,
    // in the same corner order as the positions.
    const float uvs[8] = {0.34375f, 0.8125f, 0.03125f, 0.8125f, 0.03125f, 0.03125f, 0.34375f, 0.03125f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(expected[i], world[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(uvs[i], region->getUVs()[static_cast<size_t>(i)]) << i;
    }
}

TEST_P(WorkedExample, EasedRotationAtChosenTimes) {
    Tiny tiny = loadTiny(GetParam());
    ASSERT_TRUE(tiny.skeleton);
    Animation* wave = tiny.data->findAnimation("wave");
    ASSERT_TRUE(wave);
    EXPECT_FLOAT_EQ(1, wave->getDuration());
    Bone* arm = tiny.skeleton->findBone("arm");
    // Rotation is setup 90 plus the eased angle: at 0.25 the curve gives 0.18447, so 90 +
    // 0.18447*45 = 98.301; symmetry gives 0.5 at 0.5 and 1 - 0.18447 at 0.75; before the first
    // frame the setup 90 holds and past the end 135.
    const struct {
        float time, rotation;
    } cases[] = {{-0.5f, 90}, {0.25f, 98.301f}, {0.5f, 112.5f}, {0.75f, 126.699f}, {1, 135}, {3, 135}};
    for (const auto& c : cases) {
        // Each case starts again from the setup pose, so no case's rotation carries into the next.
        tiny.skeleton->setToSetupPose();
        wave->apply(*tiny.skeleton, 0, c.time, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
        EXPECT_NEAR(c.rotation, arm->getRotation(), 2e-3) << "at " << c.time;
    }
}

INSTANTIATE_TEST_SUITE_P(JsonAndBinary, WorkedExample, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Json"; });

TEST(CurveTable, BezierSamplesAndPercents) {
    RotateTimeline timeline(2);
    timeline.setCurve(0, 0.25f, 0, 0.75f, 1);
    EXPECT_FLOAT_EQ(2, timeline.getCurveType(0));
    // The nine sampled points of the example curve.
    const float x[9] = {.082f, .176f, .279f, .388f, .5f, .612f, .721f, .824f, .918f};
    // Control points (0.25, 0) and (0.75, 1) make the curve symmetric about (0.5, 0.5), so x[k] +
    // x[8 - k] and y[k] + y[8 - k] both equal 1.
    const float y[9] = {.028f, .104f, .216f, .352f, .5f, .648f, .784f, .896f, .972f};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(y[k], timeline.getCurvePercent(0, x[k]), 2e-3) << k;
    // 0.25 falls between samples, so this checks interpolation; 0.18447 times 45 gives the 8.301
    // degrees above setup in EasedRotationAtChosenTimes.
    EXPECT_NEAR(0.18447f, timeline.getCurvePercent(0, 0.25f), 1e-4);
    EXPECT_FLOAT_EQ(0, timeline.getCurvePercent(0, -1));
    EXPECT_FLOAT_EQ(1, timeline.getCurvePercent(0, 2));

    timeline.setStepped(0);
    EXPECT_FLOAT_EQ(0, timeline.getCurvePercent(0, 0.7f));
    timeline.setLinear(0);
    EXPECT_FLOAT_EQ(0.7f, timeline.getCurvePercent(0, 0.7f));
    // Indexes beyond the segments are ignored and read as linear.
    timeline.setStepped(1);
    timeline.setCurve(99, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(0.3f, timeline.getCurvePercent(1, 0.3f));
    EXPECT_FLOAT_EQ(0, timeline.getCurveType(7));
}

TEST(Varints, DocumentedEncodings) {
    // Each case's bytes are consumed exactly: 0xAC 0x02 gives 0x2C + (2 << 7) = 44 + 256 = 300;
    // signed values zigzag, so 0x01 gives -1 and 0x04 gives 2; four 0xFF bytes give 28 one bits
    // and 0x0F adds the top four.
    const struct {
        std::vector<unsigned char> bytes;
        bool positive;
        int64_t value;
    } cases[] = {
        {{0xAC, 0x02}, true, 300},
        {{0x01}, false, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFFll},
        {{0x04}, false, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFFFFFFll},  // excess bits of the fifth byte drop
    };
    for (const auto& c : cases) {
        BinaryInput input(c.bytes.data(), c.bytes.size());
        int64_t value = c.positive ? static_cast<int64_t>(input.readVarint()) : input.readSignedVarint();
        EXPECT_EQ(c.value, value);
        EXPECT_FALSE(input.failed());
        // Zero remaining shows the fifth byte ends the read even when its continuation bit is set.
        EXPECT_EQ(0u, input.remaining());
    }
}

} // namespace
