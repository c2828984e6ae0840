// Clipping with triangulation, bounding-box hit tests and vertex effects.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace spine;
using namespace spine_test;

namespace {

float polygonArea(const float* xy, size_t count) {
    float area = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t j = (i + 1) % count;
        area += xy[i * 2] * xy[j * 2 + 1] - xy[j * 2] * xy[i * 2 + 1];
    }
    return std::fabs(area) / 2;
}

float trianglesArea(const Vector<float>& vertices, const Vector<unsigned short>& triangles) {
    float area = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        float t[6];
        for (int k = 0; k < 3; ++k) {
            t[k * 2] = vertices[triangles[i + k] * 2u];
            t[k * 2 + 1] = vertices[triangles[i + k] * 2u + 1];
        }
        area += polygonArea(t, 3);
    }
    return area;
}

TEST(Triangulator, ConcaveOutlineBecomesConvexPieces) {
    // An L shape, counter-clockwise (the triangulator wants clockwise).
    const float outline[] = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
    Vector<float> vertices;
    for (int i = 11; i >= 0; i -= 2) vertices.add(outline[i - 1]), vertices.add(outline[i]);
    Triangulator triangulator;
    Vector<int>& triangles = triangulator.triangulate(vertices);
    ASSERT_EQ(12u, triangles.size());  // n - 2 triangles
    Vector<float> asFloats;
    Vector<unsigned short> indexes;
    for (int index : triangles) indexes.add(static_cast<unsigned short>(index));
    EXPECT_FLOAT_EQ(300, trianglesArea(vertices, indexes));
    Vector<Vector<float>*>& pieces = triangulator.decompose(vertices, triangles);
    EXPECT_LT(pieces.size(), 4u);  // merged where convex
    float total = 0;
    for (Vector<float>* piece : pieces) total += polygonArea(piece->buffer(), piece->size() / 2);
    EXPECT_FLOAT_EQ(300, total);
}

// A clipping polygon: the square (0, 0) to (10, 10) on the root bone.
const char kClippedSkeleton[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "art", "bone": "root"},
            {"name": "after", "bone": "root"}],
  "skins": [{"name": "default", "attachments": {
    "clip": {"clip": {"type": "clipping", "end": "art", "vertexCount": 4, "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}}}}]
})";

TEST(SkeletonClipping, ClipsTrianglesToThePolygonWithMatchingUVs) {
    LoadedSkeleton loaded = loadJson(kClippedSkeleton);
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Slot* clipSlot = loaded.skeleton->findSlot("clip");
    SkeletonClipping clipping;
    ASSERT_GE(clipping.clipStart(*clipSlot, static_cast<ClippingAttachment*>(clipSlot->getAttachment())), 1u);
    EXPECT_TRUE(clipping.isClipping());
    EXPECT_EQ(0u, clipping.clipStart(*clipSlot, static_cast<ClippingAttachment*>(clipSlot->getAttachment())));

    // Interleaved records x, y, u, v, colour: a triangle half outside, and one
    // wholly inside. UVs equal positions / 20 so they can be checked.
    float records[] = {-10, 0, -0.5f, 0,     0,  //
                       0,   10, 0,    0.5f,  0,  //
                       10,  0, 0.5f,  0,     0,  //
                       1,   1, 0.05f, 0.05f, 0,  //
                       2,   1, 0.1f,  0.05f, 0,  //
                       1,   2, 0.05f, 0.1f,  0};
    unsigned short triangles[] = {0, 1, 2, 3, 4, 5};
    clipping.clipTriangles(records, triangles, 6, records + 2, 5);
    Vector<float>& vertices = clipping.getClippedVertices();
    Vector<float>& uvs = clipping.getClippedUVs();
    ASSERT_GE(vertices.size(), 6u);
    EXPECT_EQ(vertices.size(), uvs.size());
    for (size_t i = 0; i < vertices.size(); i += 2) {
        EXPECT_GE(vertices[i], -1e-4f);
        EXPECT_LE(vertices[i], 10 + 1e-4f);
        EXPECT_NEAR(vertices[i] / 20, uvs[i], 1e-5);
        EXPECT_NEAR(vertices[i + 1] / 20, uvs[i + 1], 1e-5);
    }
    // The half inside (area 50) and the small one (area 0.5).
    EXPECT_NEAR(50.5f, trianglesArea(vertices, clipping.getClippedTriangles()), 1e-3);

    clipping.clipEnd(*loaded.skeleton->findSlot("after"));
    EXPECT_TRUE(clipping.isClipping());
    clipping.clipEnd(*loaded.skeleton->findSlot("art"));
    EXPECT_FALSE(clipping.isClipping());
    clipping.clipEnd();
}

TEST(SkeletonClipping, IndexesBeyondTheVerticesAreRefused) {
    LoadedSkeleton loaded = loadJson(kClippedSkeleton);
    ASSERT_TRUE(loaded.skeleton);
    Slot* clipSlot = loaded.skeleton->findSlot("clip");
    SkeletonClipping clipping;
    clipping.clipStart(*clipSlot, static_cast<ClippingAttachment*>(clipSlot->getAttachment()));
    Vector<float> vertices, uvs;
    Vector<unsigned short> triangles;
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) vertices.add(v), uvs.add(v);
    for (unsigned short t : {0, 1, 7}) triangles.add(t);
    clipping.clipTriangles(vertices, triangles, uvs);
    EXPECT_EQ(0u, clipping.getClippedTriangles().size());
}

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
    EXPECT_TRUE(bounds.intersectsSegment(95, 5, 105, 5));
    EXPECT_FALSE(bounds.intersectsSegment(95, 50, 105, 50));
    EXPECT_TRUE(bounds.aabbintersectsSegment(95, 5, 105, 5));
    Polygon* polygon = bounds.getPolygon(bounds.getBoundingBoxes()[0]);
    EXPECT_TRUE(bounds.containsPoint(polygon, 101, 1));
    EXPECT_FALSE(bounds.containsPoint(nullptr, 101, 1));
    EXPECT_FALSE(bounds.intersectsSegment(nullptr, 0, 0, 200, 200));
    EXPECT_EQ(nullptr, bounds.getPolygon(nullptr));
}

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
    x = 120, y = 0;
    swirl.transform(x, y, u, v, light, dark);
    EXPECT_FLOAT_EQ(120, x);
    EXPECT_FLOAT_EQ(0, y);
    EXPECT_TRUE(swirl.getRTTI().isExactly(SwirlVertexEffect::rtti));
}

TEST(VertexEffects, JitterStaysWithinItsAmounts) {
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
        moved = moved || x != 5;
    }
    EXPECT_TRUE(moved);
    PowOutInterpolation out(2);
    EXPECT_FLOAT_EQ(0.75f, out.apply(0.5f));
}

} // namespace
