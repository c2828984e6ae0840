// Bounding-box hit tests and vertex effects.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace spine;
using namespace spine_test;

namespace {

// The root at x 100 moves the triangle (0, 0), (10, 0), (0, 10) to x 100..110 and y 0..10; (108,
// 8) lies in its box, but 8 + 8 exceeds 10, so it is past the hypotenuse, while (102, 2) is
// inside.
TEST(SkeletonBounds, HitTestsOnBoundingBoxes) {
    LoadedSkeleton loaded = loadJson(R"({
      "bones": [{"name": "root", "x": 100}],
      "slots": [{"name": "hit", "bone": "root", "attachment": "box"}],
      "skins": [{"name": "default", "attachments": {
        "hit": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 10, 0, 0, 10]}}}}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    SkeletonBounds bounds;
    bounds.update(*loaded.skeleton, true);
    ASSERT_EQ(1u, bounds.getPolygons().size());
    EXPECT_FLOAT_EQ(10, bounds.getWidth());
    EXPECT_TRUE(bounds.aabbcontainsPoint(108, 8));
    EXPECT_FALSE(bounds.containsPoint(108, 8));  // in the box, outside the triangle
    EXPECT_TRUE(bounds.containsPoint(102, 2));
    // The segment at y 5 crosses the triangle; the one at y 50 passes above it.
    EXPECT_TRUE(bounds.intersectsSegment(95, 5, 105, 5));
    EXPECT_FALSE(bounds.intersectsSegment(95, 50, 105, 50));
    EXPECT_TRUE(bounds.aabbintersectsSegment(95, 5, 105, 5));
    Polygon* polygon = bounds.getPolygon(bounds.getBoundingBoxes()[0]);
    EXPECT_TRUE(bounds.containsPoint(polygon, 101, 1));
    // Null polygons and null boxes give false or null.
    EXPECT_FALSE(bounds.containsPoint(nullptr, 101, 1));
    EXPECT_FALSE(bounds.intersectsSegment(nullptr, 0, 0, 200, 200));
    EXPECT_EQ(nullptr, bounds.getPolygon(nullptr));
}

// The swirl centres on the skeleton position taken at begin, here (100, 0); its angle is set in
// degrees and read back in radians.
TEST(VertexEffects, SwirlTurnsInsideTheRadiusOnly) {
    LoadedSkeleton loaded = loadJson(R"({"bones": [{"name": "root"}]})");
    ASSERT_TRUE(loaded.skeleton);
    loaded.skeleton->setPosition(100, 0);
    PowInterpolation pow2(2);
    SwirlVertexEffect swirl(10, pow2);
    swirl.setAngle(90);
    EXPECT_NEAR(3.14159265f / 2, swirl.getAngle(), 1e-6);
    swirl.begin(*loaded.skeleton);
    EXPECT_FLOAT_EQ(100, swirl.getWorldX());
    Color light, dark;
    float u = 0, v = 0;
    // Halfway out: pow 2 eases 0.5 to 0.5, so a quarter turn of 45 degrees.
    float x = 105, y = 0;
    swirl.transform(x, y, u, v, light, dark);
    EXPECT_NEAR(100 + 5 * std::cos(3.14159265f / 4), x, 1e-4);
    EXPECT_NEAR(5 * std::sin(3.14159265f / 4), y, 1e-4);
    // At 20 from the centre the point is past the radius of 10, so it stays where it is.
    x = 120, y = 0;
    swirl.transform(x, y, u, v, light, dark);
    EXPECT_FLOAT_EQ(120, x);
    EXPECT_FLOAT_EQ(0, y);
    EXPECT_TRUE(swirl.getRTTI().isExactly(SwirlVertexEffect::rtti));
}

TEST(VertexEffects, JitterStaysWithinItsAmounts) {
    // Offsets are random but bounded per axis by the two amounts, and zero amounts move nothing.
    JitterVertexEffect none(0, 0), jitter(2, 3);
    Color light, dark;
    float u = 0, v = 0;
    float x = 5, y = 6;
    none.transform(x, y, u, v, light, dark);
    EXPECT_FLOAT_EQ(5, x);
    EXPECT_FLOAT_EQ(6, y);
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        x = 5, y = 6;
        jitter.transform(x, y, u, v, light, dark);
        EXPECT_LE(std::fabs(x - 5), 2);
        EXPECT_LE(std::fabs(y - 6), 3);
        // Over 200 draws at least one x must differ, so the effect really moves points.
        moved = moved || x != 5;
    }
    EXPECT_TRUE(moved);
    PowOutInterpolation out(2);
    // PowOut of power 2 gives 1 - (1 - 0.5)^2 = 0.75 at 0.5.
    EXPECT_FLOAT_EQ(0.75f, out.apply(0.5f));
}

} // namespace
