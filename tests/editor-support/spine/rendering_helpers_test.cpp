// Clipping with triangulation, bounding-box hit tests and vertex effects.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
    // An L shape, given clockwise (the triangulator takes either winding).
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

template <typename T>
Vector<T> vectorOf(const std::vector<T>& values) {
    Vector<T> out;
    for (const T& v : values) out.add(v);
    return out;
}

// The piece's corners as "(x, y) ..." so a whole piece compares at once.
std::string corners(const float* xy, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += "(" + std::to_string(static_cast<int>(std::lround(xy[i * 2]))) + ", " +
               std::to_string(static_cast<int>(std::lround(xy[i * 2 + 1]))) + ") ";
    return out;
}

std::string corners(const Vector<float>& vertices, const std::vector<int>& indexes) {
    std::vector<float> xy;
    for (int i : indexes) xy.push_back(vertices[i * 2u]), xy.push_back(vertices[i * 2u + 1]);
    return corners(xy.data(), indexes.size());
}

// A U, counter-clockwise: v0 (0, 0), v1 (30, 0), v2 (30, 30), v3 (20, 30),
// v4 (20, 10), v5 (10, 10), v6 (10, 30), v7 (0, 30); v4 and v5 are reflex.
const std::vector<float> kU = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};

TEST(Triangulator, CutsEarsThenGrowsFansFromTheFirstCorner) {
    // Worked by hand. Each step takes the first convex corner, from the
    // lowest position, whose triangle holds no other vertex:
    // - U: v0's triangle holds v5 while v4 remains, v1's holds v4 while v3
    //   remains. So (1 2 3), then (1 3 4), then v1 is free: (0 1 4); v4 is
    //   convex now: (0 4 5); then v0: (7 0 5); the last three 5 6 7 come as
    //   (7 5 6).
    //   Fans: (1 2 3) takes v4 (corners (v2 v3 v4) and (v4 v1 v2) both turn
    //   left like the fan); (0 1 4) starts a new fan and takes v5; (7 0 5)
    //   another, taking v6. Three quads.
    // - Square: (3 0 1), then the last three 1 2 3 as (3 1 2), which shares
    //   the fan's first corner: one piece. In list order (1 2 3) it would
    //   start a second piece.
    const struct {
        const char* name;
        std::vector<float> outline;
        std::vector<int> triangles;
        std::vector<std::vector<int>> pieces;
    } cases[] = {
        {"U", kU, {1, 2, 3, 1, 3, 4, 0, 1, 4, 0, 4, 5, 7, 0, 5, 7, 5, 6}, {{1, 2, 3, 4}, {0, 1, 4, 5}, {7, 0, 5, 6}}},
        {"square", {0, 0, 10, 0, 10, 10, 0, 10}, {3, 0, 1, 3, 1, 2}, {{3, 0, 1, 2}}},
    };
    for (const auto& c : cases) {
        Vector<float> vertices = vectorOf(c.outline);
        Triangulator triangulator;
        Vector<int>& triangles = triangulator.triangulate(vertices);
        EXPECT_EQ(c.triangles, std::vector<int>(triangles.begin(), triangles.end())) << c.name;
        Vector<Vector<float>*>& pieces = triangulator.decompose(vertices, triangles);
        ASSERT_EQ(c.pieces.size(), pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(corners(vertices, c.pieces[i]), corners(pieces[i]->buffer(), pieces[i]->size() / 2))
                << c.name << " piece " << i;
    }
}

TEST(Triangulator, PiecesTakeLoneTrianglesThatContinueThem) {
    // Pentagon v0 (0, 0), v1 (10, 0), v2 (14, 8), v3 (5, 14), v4 (-4, 8),
    // counter-clockwise, and v5 (5, -6) below v0 v1. Worked by hand:
    // - Fans: (0 1 2); (1 0 5) has another first corner; (0 3 4) starts a
    //   third piece; (0 2 3) cannot join it (the corner (v3 v4 v3) has no
    //   turn, which counts as clockwise), so a fourth.
    // - Then (0 1 2) takes (0 2 3), which starts at its first corner and
    //   continues from its last (corners (v1 v2 v3) and (v3 v0 v1) turn
    //   left); the search starts over and finds (0 3 4), passed before
    //   (corners (v2 v3 v4) and (v4 v0 v1) turn left): one pentagon.
    // - A lone triangle that would make a reflex corner stays apart: (0 2 3)
    //   with v3 at (12, 4) turns right at v2 when added to (0 1 2).
    const float pentagon[] = {0, 0, 10, 0, 14, 8, 5, 14, -4, 8, 5, -6};
    const struct {
        const char* name;
        std::vector<float> vertices;
        std::vector<int> triangles;
        std::vector<std::vector<int>> pieces;
    } cases[] = {
        {"restart", std::vector<float>(pentagon, pentagon + 12), {0, 1, 2, 1, 0, 5, 0, 3, 4, 0, 2, 3},
         {{0, 1, 2, 3, 4}, {1, 0, 5}}},
        {"reflex", {0, 0, 10, 0, 10, 10, 12, 4}, {0, 1, 2, 0, 2, 3}, {{0, 1, 2}, {0, 2, 3}}},
        {"missing vertex", {0, 0, 10, 0, 10, 10}, {0, 1, 2, 0, 2, 9}, {{0, 1, 2}}},
    };
    for (const auto& c : cases) {
        Vector<float> vertices = vectorOf(c.vertices);
        Vector<int> triangles = vectorOf(c.triangles);
        Triangulator triangulator;
        Vector<Vector<float>*>& pieces = triangulator.decompose(vertices, triangles);
        ASSERT_EQ(c.pieces.size(), pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(corners(vertices, c.pieces[i]), corners(pieces[i]->buffer(), pieces[i]->size() / 2))
                << c.name << " piece " << i;
    }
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

TEST(SkeletonClipping, AConcavePolygonClipsByItsConvexPieces) {
    // The U of the triangulator test, given clockwise: reversed to
    // counter-clockwise first, it cuts into the same three quads. Each is
    // turned clockwise for clipping ((20 10) (20 30) (30 30) (30 0) and so
    // on). The triangle (-10, -10) (80, -10) (-10, 80) holds the whole U, so
    // each quad comes out whole, as a fan of 2 triangles; where it starts was
    // traced by hand edge after edge. For the first quad the passes leave
    // (20 -10) (80 -10) (20 50); (80 -10) (40 30) (20 30) (20 -10);
    // (30 30) (20 30) (20 -10) (30 -10); (20 30) (20 10) (30 0) (30 30).
    LoadedSkeleton loaded = loadJson(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "art", "bone": "root"}],
      "skins": [{"name": "default", "attachments": {"clip": {"clip": {"type": "clipping", "end": "art",
        "vertexCount": 8, "vertices": [0, 30, 10, 30, 10, 10, 20, 10, 20, 30, 30, 30, 30, 0, 0, 0]}}}}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Slot* clipSlot = loaded.skeleton->findSlot("clip");
    SkeletonClipping clipping;
    EXPECT_EQ(3u, clipping.clipStart(*clipSlot, static_cast<ClippingAttachment*>(clipSlot->getAttachment())));

    // x, y, u, v with u, v = x, y / 100.
    float records[] = {-10, -10, -0.1f, -0.1f, 80, -10, 0.8f, -0.1f, -10, 80, -0.1f, 0.8f};
    unsigned short triangle[] = {0, 1, 2};
    clipping.clipTriangles(records, triangle, 3, records + 2, 4);
    Vector<float>& vertices = clipping.getClippedVertices();
    ASSERT_EQ(24u, vertices.size());
    const char* expected[] = {"(20, 30) (20, 10) (30, 0) (30, 30) ", "(0, 0) (30, 0) (20, 10) (10, 10) ",
                              "(0, 30) (0, 0) (10, 10) (10, 30) "};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], corners(vertices.buffer() + i * 8, 4)) << "piece " << i;
        for (size_t k = i * 8; k < i * 8 + 8; ++k) EXPECT_NEAR(std::round(vertices[k]), vertices[k], 1e-3);
    }
    Vector<unsigned short>& triangles = clipping.getClippedTriangles();
    EXPECT_EQ((std::vector<unsigned short>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}),
              std::vector<unsigned short>(triangles.begin(), triangles.end()));
    Vector<float>& uvs = clipping.getClippedUVs();
    ASSERT_EQ(vertices.size(), uvs.size());
    for (size_t i = 0; i < uvs.size(); ++i) EXPECT_NEAR(vertices[i] / 100, uvs[i], 1e-5);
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
