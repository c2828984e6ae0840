// Clipping: the outline made clockwise, cut into ears, merged into convex
// pieces, and triangles clipped by each piece. Every expected triangle,
// piece and vertex below was traced by hand from those rules.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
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

template <typename T>
Vector<T> vectorOf(const std::vector<T>& values) {
    Vector<T> out;
    for (const T& v : values) out.add(v);
    return out;
}

template <typename T>
std::vector<T> stdOf(const Vector<T>& values) {
    return std::vector<T>(values.begin(), values.end());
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

// The worked outline: a 10 x 8 block, counter-clockwise, with a notch down
// to V4: V0 (0, 0), V1 (10, 0), V2 (10, 8), V3 (6, 8), V4 (5, 3), V5 (0, 5).
const std::vector<float> kNotched = {0, 0, 10, 0, 10, 8, 6, 8, 5, 3, 0, 5};
// A U, counter-clockwise: (0, 0), (30, 0), (30, 30), (20, 30), (20, 10),
// (10, 10), (10, 30), (0, 30).
const std::vector<float> kU = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};
// Clockwise, with a straight corner at (5, 10) first and a notch up
// between x 10 and 20: (5, 10), (10, 10), (10, 20), (20, 20), (20, 0),
// (0, 0), (0, 10).
const std::vector<float> kStraightFirst = {5, 10, 10, 10, 10, 20, 20, 20, 20, 0, 0, 0, 0, 10};

TEST(Triangulator, OnlyAClockwiseOutlineKeepsItsOrder) {
    const struct {
        const char* name;
        std::vector<float> outline;
        std::vector<float> worked;
    } cases[] = {
        {"counter-clockwise", {0, 0, 10, 0, 10, 10}, {10, 10, 10, 0, 0, 0}},
        {"clockwise", {0, 0, 0, 10, 10, 10, 10, 0}, {0, 0, 0, 10, 10, 10, 10, 0}},
        // Without area: a bow tie whose halves cancel, and a straight line.
        {"bow tie", {0, 0, 10, 10, 10, 0, 0, 10}, {0, 10, 10, 0, 10, 10, 0, 0}},
        {"line", {0, 0, 5, 0, 10, 0}, {10, 0, 5, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Vector<float> polygon = vectorOf(c.outline);
        EXPECT_EQ(c.outline != c.worked, Triangulator::makeClockwise(polygon)) << c.name;
        EXPECT_EQ(c.worked, stdOf(polygon)) << c.name;
    }
}

TEST(Triangulator, CutsEarsFromTheClockwiseOutlineThenMergesThemIntoPieces) {
    // Indexes are positions in the clockwise working list.
    // - Notched: reversed, 0..5 = V5 V4 V3 V2 V1 V0; only corner 1 is
    //   reflex. Ears (5 0 1), then position 0 is reflex: (1 2 3), (1 3 4);
    //   the last three as (5 1 4). Fans: A (5 0 1), B (1 2 3) takes 4
    //   (corners (2 3 4) and (4 1 2) turn clockwise), C (5 1 4). A's closing
    //   corner (0 1 5) is clockwise and C starts (5 1): A takes 4, C goes.
    // - U: reversed, 0..7 = (0 30) (10 30) (10 10) (20 10) (20 30) (30 30)
    //   (30 0) (0 0); 2 and 3 are reflex. Position 0 is free three times:
    //   (7 0 1), (7 1 2), (7 2 3) (2 is convex by then); 3 is reflex again,
    //   so (3 4 5), (3 5 6), last (7 3 6). Fans: (7 0 1) takes 2, then
    //   (2 3) would turn counter-clockwise at 2: (7 2 3) apart; (3 4 5)
    //   takes 6; (7 3 6) apart. (7 2 3) ends at 3 and closes clockwise at
    //   (2 3 7): it takes (7 3 6).
    // - Straight first: kept; the straight corner 0 is convex and its
    //   triangle holds no reflex vertex: a first ear without area, which
    //   no fan or lone triangle joins since position 0 (index 1) is then
    //   reflex: (1 2 3), (1 3 4); index 1 turns clockwise again: (6 1 4),
    //   last (6 4 5), a fan with it.
    // - Bow tie (no area): reversed, (0 10) (10 0) (10 10) (0 0). Corner 0
    //   is convex and its triangle misses (10 10): (3 0 1), last (3 1 2),
    //   which turns the other way: two pieces.
    // - Self-crossing: reversed, 0..5 = (0 3) (0 1) (3 4) (3 0) (4 0)
    //   (3 1); only corner 2 is convex and its triangle holds (3 1) on an
    //   edge. No ear: the last convex corner, (1 2 3). Then every corner is
    //   reflex: position 0 twice, (5 0 1) and (5 1 3), last (5 3 4), one
    //   fan of counter-clockwise corners.
    const struct {
        const char* name;
        std::vector<float> outline;
        std::vector<int> triangles;
        std::vector<std::vector<int>> pieces;
    } cases[] = {
        {"notched", kNotched, {5, 0, 1, 1, 2, 3, 1, 3, 4, 5, 1, 4}, {{5, 0, 1, 4}, {1, 2, 3, 4}}},
        {"U", kU, {7, 0, 1, 7, 1, 2, 7, 2, 3, 3, 4, 5, 3, 5, 6, 7, 3, 6}, {{7, 0, 1, 2}, {7, 2, 3, 6}, {3, 4, 5, 6}}},
        {"straight first", kStraightFirst, {6, 0, 1, 1, 2, 3, 1, 3, 4, 6, 1, 4, 6, 4, 5},
         {{6, 0, 1}, {1, 2, 3, 4}, {6, 1, 4, 5}}},
        {"bow tie", {0, 0, 10, 10, 10, 0, 0, 10}, {3, 0, 1, 3, 1, 2}, {{3, 0, 1}, {3, 1, 2}}},
        {"self-crossing", {3, 1, 4, 0, 3, 0, 3, 4, 0, 1, 0, 3}, {1, 2, 3, 5, 0, 1, 5, 1, 3, 5, 3, 4},
         {{1, 2, 3}, {5, 0, 1, 3, 4}}},
        // The last three: (third, first, second), which joins a fan based there.
        {"square", {0, 0, 10, 0, 10, 10, 0, 10}, {3, 0, 1, 3, 1, 2}, {{3, 0, 1, 2}}},
        {"triangle", {0, 0, 0, 10, 10, 0}, {2, 0, 1}, {{2, 0, 1}}},
        {"two vertices", {0, 0, 10, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        Vector<float> vertices = vectorOf(c.outline);
        Triangulator::makeClockwise(vertices);
        Triangulator triangulator;
        Vector<int>& triangles = triangulator.triangulate(vertices);
        EXPECT_EQ(c.triangles, stdOf(triangles)) << c.name;
        Vector<Vector<float>*>& pieces = triangulator.decompose(vertices, triangles);
        ASSERT_EQ(c.pieces.size(), pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(corners(vertices, c.pieces[i]), corners(pieces[i]->buffer(), pieces[i]->size() / 2))
                << c.name << " piece " << i;
    }
}

TEST(Triangulator, ConcaveOutlineBecomesConvexPieces) {
    // An L shape, given clockwise.
    const float outline[] = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
    Vector<float> vertices;
    for (int i = 11; i >= 0; i -= 2) vertices.add(outline[i - 1]), vertices.add(outline[i]);
    Triangulator triangulator;
    Vector<int>& triangles = triangulator.triangulate(vertices);
    ASSERT_EQ(12u, triangles.size());  // n - 2 triangles
    Vector<unsigned short> indexes;
    for (int index : triangles) indexes.add(static_cast<unsigned short>(index));
    EXPECT_FLOAT_EQ(300, trianglesArea(vertices, indexes));
    Vector<Vector<float>*>& pieces = triangulator.decompose(vertices, triangles);
    EXPECT_LT(pieces.size(), 4u);  // merged where convex
    float total = 0;
    for (Vector<float>* piece : pieces) total += polygonArea(piece->buffer(), piece->size() / 2);
    EXPECT_FLOAT_EQ(300, total);
}

TEST(Triangulator, PiecesTakeLoneTrianglesThatContinueThem) {
    // Triangles given as they are, worked by hand:
    // - Closing corner: (0 1 2) takes 3 as a fan (corners (1 2 3) and
    //   (3 0 1) clockwise like the first triangle); (0 3 4) turns the other
    //   way at 3 and stays apart. The piece closes counter-clockwise at
    //   (2 3 0), and with that winding (2 3 4) and (4 0 1) fit: it takes 4.
    // - Restart: pieces X (0 1 3), U, Z (0 1 5), P (0 2 1), U', Y (0 1 4);
    //   P closes clockwise. X and Z would turn counter-clockwise after (2 1);
    //   Y fits, P = (0 2 1 4). The search goes on from the second piece: Z
    //   still starts (0 1), the last index P had before, and fits after
    //   (1 4). X, at the first position, is not looked at again (it would
    //   fit now).
    // - Recorded last index: (0 1 2) takes (0 2 3) (corners (1 2 3) and
    //   (3 0 1) keep its closing winding); (0 3 4) continues from the new
    //   last index 3 but not from 2, the one recorded: it stays.
    // - A lone triangle that would make a reflex corner stays apart: (0 2 3)
    //   with v3 at (12, 4) turns right at v2 when added to (0 1 2).
    const float pentagon[] = {0, 0, 10, 0, 14, 8, 5, 14, -4, 8, 5, -6};
    const struct {
        const char* name;
        std::vector<float> vertices;
        std::vector<int> triangles;
        std::vector<std::vector<int>> pieces;
    } cases[] = {
        {"closing corner", {0, 0, 0, 10, 10, 10, 4, 5, -2, -1}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {{0, 1, 2, 3, 4}}},
        {"restart",
         {0, 0, 10, 10, 0, 10, 6, 11, 14, 5, 5, 11, 20, 0, 20, 10, 30, 0},
         {0, 1, 3, 6, 7, 8, 0, 1, 5, 0, 2, 1, 8, 7, 6, 0, 1, 4},
         {{0, 1, 3}, {6, 7, 8}, {0, 2, 1, 4, 5}, {8, 7, 6}}},
        {"recorded last index", std::vector<float>(pentagon, pentagon + 12), {0, 1, 2, 1, 0, 5, 0, 3, 4, 0, 2, 3},
         {{0, 1, 2, 3}, {1, 0, 5}, {0, 3, 4}}},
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

// The ear cutting read position by position, as a plain list: the
// triangulator must cut the same ears, in the same order, however it finds
// them.
std::vector<int> earsByPosition(const Vector<float>& vertices) {
    auto point = [&](int v) { return std::make_pair<double, double>(vertices[v * 2u], vertices[v * 2u + 1]); };
    auto cross = [&](int a, int b, int c) {
        auto [ax, ay] = point(a);
        auto [bx, by] = point(b);
        auto [cx, cy] = point(c);
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    std::vector<int> triangles, list;
    const int n = static_cast<int>(vertices.size() / 2);
    if (n < 3) return triangles;
    for (int i = 0; i < n; ++i) list.push_back(i);
    auto at = [&](int p) { return list[(p + list.size()) % list.size()]; };
    auto reflex = [&](int p) { return cross(at(p - 1), at(p), at(p + 1)) > 0; };
    while (list.size() > 3) {
        const int m = static_cast<int>(list.size());
        int ear = -1, lastConvex = -1;
        for (int p = 0; p < m && ear < 0; ++p) {
            if (reflex(p)) continue;
            lastConvex = p;
            bool empty = true;
            for (int q = 0; q < m && empty; ++q) {
                if (q == (p + m - 1) % m || q == p || q == (p + 1) % m || !reflex(q)) continue;
                const int a = at(p - 1), b = at(p), c = at(p + 1), v = list[q];
                if (cross(a, b, v) <= 0 && cross(b, c, v) <= 0 && cross(c, a, v) <= 0) empty = false;
            }
            if (empty) ear = p;
        }
        if (ear < 0) ear = lastConvex >= 0 ? lastConvex : 0;
        triangles.insert(triangles.end(), {at(ear - 1), at(ear), at(ear + 1)});
        list.erase(list.begin() + ear);
    }
    triangles.insert(triangles.end(), {list[2], list[0], list[1]});
    return triangles;
}

TEST(Triangulator, CutsTheEarsTheRulesGiveOnOutlinesOfEveryKind) {
    // Outlines a file may give: stars and combs with many reflex corners,
    // points on a coarse grid (straight corners, repeated points, crossing
    // edges), wobbly circles, and points scattered at random (edges
    // crossing everywhere, so ears run out and cuts fall back to the last
    // convex corner), from a few points to a thousand.
    std::mt19937 random(20261215);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    // One triangulator for every outline: what it kept of the last one must not matter.
    Triangulator reused;
    for (int round = 0; round < 760; ++round) {
        const int kind = round % 5;
        const int n = round < 750 ? 3 + static_cast<int>(random() % (round < 725 ? 40 : 250)) : 1000;
        std::vector<float> outline;
        for (int i = 0; i < n; ++i) {
            const double angle = 6.283185307179586 * i / n;
            double radius = 0;
            switch (kind) {
            case 0: radius = i % 2 == 0 ? 100 : uniform(5, 60); break;  // star
            case 1: radius = uniform(90, 110); break;                   // wobbly circle
            case 2: radius = i % 4 < 2 ? 100 : 20; break;               // comb
            default: break;
            }
            if (kind == 3) {
                outline.push_back(static_cast<float>(random() % 7));
                outline.push_back(static_cast<float>(random() % 7));
            } else if (kind == 4) {
                outline.push_back(static_cast<float>(uniform(-100, 100)));
                outline.push_back(static_cast<float>(uniform(-100, 100)));
            } else {
                outline.push_back(static_cast<float>(radius * std::cos(angle)));
                outline.push_back(static_cast<float>(radius * std::sin(angle)));
            }
        }
        Vector<float> vertices = vectorOf(outline);
        Triangulator::makeClockwise(vertices);
        Triangulator fresh;
        const std::vector<int> expected = earsByPosition(vertices);
        ASSERT_EQ(expected, stdOf(fresh.triangulate(vertices))) << "round " << round << ", " << n << " points";
        ASSERT_EQ(expected, stdOf(reused.triangulate(vertices))) << "round " << round << ", reused";
    }
}

// A skeleton whose slot "clip" holds a clipping attachment with `outline`
// on the root bone, ending at the slot "art".
std::string clipSkeletonJson(const std::vector<float>& outline) {
    std::string vertices;
    for (float value : outline) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
        vertices += (vertices.empty() ? "" : ", ") + std::string(number);
    }
    return R"({"bones": [{"name": "root"}],
      "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "art", "bone": "root"}],
      "skins": [{"name": "default", "attachments": {"clip": {"clip": {"type": "clipping", "end": "art",
        "vertexCount": )" +
           std::to_string(outline.size() / 2) + R"(, "vertices": [)" + vertices + "]}}}}]}";
}

struct Clipped {
    size_t pieces = 0;
    bool clipping = false;
    std::vector<float> vertices;
    std::vector<float> uvs;
    std::vector<unsigned short> triangles;
};

// Clips the triangle [x1, y1, x2, y2, x3, y3] with texture coordinates
// [u1, v1, u2, v2, u3, v3]; by default (0, 0), (1, 0), (0, 1), so that a
// clipped point's coordinates are its barycentric weights of the second and
// third corner.
Clipped clipByOutline(const std::vector<float>& outline, const std::vector<float>& triangle,
                      const std::vector<float>& uvs = {0, 0, 1, 0, 0, 1}) {
    Clipped result;
    LoadedSkeleton loaded = loadJson(clipSkeletonJson(outline).c_str());
    EXPECT_TRUE(loaded.skeleton) << loaded.error;
    if (!loaded.skeleton) return result;
    Slot* slot = loaded.skeleton->findSlot("clip");
    SkeletonClipping clipping;
    result.pieces = clipping.clipStart(*slot, static_cast<ClippingAttachment*>(slot->getAttachment()));
    result.clipping = clipping.isClipping();
    float records[] = {triangle[0], triangle[1], uvs[0], uvs[1], triangle[2], triangle[3],
                       uvs[2],      uvs[3],      triangle[4], triangle[5], uvs[4], uvs[5]};
    unsigned short indexes[] = {0, 1, 2};
    clipping.clipTriangles(records, indexes, 3, records + 2, 4);
    result.vertices = stdOf(clipping.getClippedVertices());
    result.uvs = stdOf(clipping.getClippedUVs());
    result.triangles = stdOf(clipping.getClippedTriangles());
    clipping.clipEnd(*loaded.skeleton->findSlot("art"));
    EXPECT_FALSE(clipping.isClipping());
    return result;
}

void expectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " [" << i << "]";
}

TEST(SkeletonClipping, TheNotchedOutlineClipsATriangleIntoOnePolygonPerPiece) {
    // Pieces A = (0 0) (0 5) (5 3) (10 0) and B = (5 3) (6 8) (10 8) (10 0),
    // both clockwise. The triangle (2 1) (9 1) (7 7):
    // - A: the first edge keeps all, rotated to (9 1) (7 7) (2 1); (0 5)-(5 3)
    //   gives (8.8462 1.4615) (4 3.4) (2 1) (9 1); (5 3)-(10 0) gives (5 3)
    //   (4 3.4) (2 1) (8.3333 1); the bottom edge rotates it.
    // - B: (5 3)-(6 8) gives (4.6 1) (9 1) (7 7) (5.4211 5.1053); two edges
    //   rotate it; (10 0)-(5 3) gives (5.4211 5.1053) (5 3) (8.3333 1) (9 1) (7 7).
    const Clipped clipped = clipByOutline(kNotched, {2, 1, 9, 1, 7, 7});
    EXPECT_EQ(2u, clipped.pieces);
    expectNear({4, 3.4f, 2, 1, 25.0f / 3, 1, 5, 3,  //
                103.0f / 19, 97.0f / 19, 5, 3, 25.0f / 3, 1, 9, 1, 7, 7},
               clipped.vertices, 1e-5f, "vertices");
    // Weights: y gives the third corner's, (x - 2 - 5 w3) / 7 the second's.
    expectNear({0, 0.4f, 0, 0, 19.0f / 21, 0, 4.0f / 21, 1.0f / 3,  //
                0, 13.0f / 19, 4.0f / 21, 1.0f / 3, 19.0f / 21, 0, 1, 0, 0, 1},
               clipped.uvs, 1e-5f, "texture coordinates");
    EXPECT_EQ((std::vector<unsigned short>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8}), clipped.triangles);
}

TEST(SkeletonClipping, RulesThatShowInTheOutput) {
    const struct {
        const char* name;
        std::vector<float> outline;
        std::vector<float> triangle;
        size_t pieces;
        std::vector<float> vertices;
        std::vector<unsigned short> triangles;
    } cases[] = {
        // Outside A, wholly inside B: as it is (passes would have rotated
        // it to start at (9 6)), and no piece after.
        {"wholly inside", kNotched, {7, 6, 9, 6, 8, 7}, 2, {7, 6, 9, 6, 8, 7}, {0, 1, 2}},
        // Clipping is on, with no pieces: nothing is drawn.
        {"two vertices", {0, 0, 10, 0}, {0, 0, 10, 0, 0, 10}, 0, {}, {}},
        // The piece without area, reversed to (10 10) (5 10) (0 10), keeps
        // nothing: points on its line are outside. The part below y 10
        // comes from (0 10) (10 10) (20 0) (0 0): (6 9) (5.5 10) (4.5 10)
        // (4 9) after its top edge, rotated by the three others.
        {"straight ear", kStraightFirst, {4, 9, 6, 9, 5, 11}, 3, {4, 9, 6, 9, 5.5f, 10, 4.5f, 10}, {0, 1, 2, 0, 2, 3}},
        // The square's piece is (10 0) (0 0) (0 10) (10 10). Against
        // (0 0)-(0 10), (-1e-8 2)-(5e-8 8) is within 1e-6 of parallel: it
        // crosses at (0 0), not at (0 3). (5 5)-(-1e-8 2) crosses at (0 2).
        {"nearly parallel", {0, 0, 0, 10, 10, 10, 10, 0}, {-1e-8f, 2, 5e-8f, 8, 5, 5}, 1, {0, 0, 5e-8f, 8, 5, 5, 0, 2},
         {0, 1, 2, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        const Clipped clipped = clipByOutline(c.outline, c.triangle);
        EXPECT_TRUE(clipped.clipping) << c.name;
        EXPECT_EQ(c.pieces, clipped.pieces) << c.name;
        expectNear(c.vertices, clipped.vertices, 1e-5f, c.name);
        EXPECT_EQ(c.triangles, clipped.triangles) << c.name;
    }
}

TEST(SkeletonClipping, PointsOnLinesAndRepeatedPointsRoundAsTheRulesCompute) {
    // Outlines and triangles where rounding decides: which side of an edge
    // a point within rounding of it lies on (measured from the edge's end),
    // whether a corner with a repeated point is straight (wind's own form),
    // and the sign of an outline without area (its closing term summed
    // first). The expected vertices are worked in double from those forms.
    const struct {
        const char* name;
        std::vector<float> outline;
        std::vector<float> triangle;
        std::vector<float> uvs;
        size_t pieces;
        std::vector<float> vertices;
        std::vector<unsigned short> triangles;
    } cases[] = {
        // Its first corner is an outline point on two edges of the piece:
        // it is outside both and comes out once, not twice.
        {"a triangle corner on an outline point",
         {-18.318035f, 69.310265f, -37.81034f, 52.702194f, -67.14461f, 9.281642f, -74.81099f, -14.310534f, -76.92898f,
          -36.841362f},
         {-37.81034f, 52.702194f, -72.66613f, -11.621781f, -77.368774f, -35.409607f},
         {0.2956868f, 0.7549111f, 0.10647398f, 0.44480667f, 0.080945924f, 0.33012608f},
         1,
         {-37.8103409f, 52.7021942f, -72.6661301f, -11.6217813f, -76.2736411f, -29.8699916f, -76.6422694f, -33.7914017f,
          -37.8103409f, 52.7021942f},
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        // The piece (32 32) (0 64) (64 64) (64 0) has a straight corner at
        // (32 32): the clipped polygon stays on the triangle's side of it.
        {"a straight corner on the piece",
         {64, 0, 32, 32, 0, 64, 64, 64},
         {47.59097f, -3.8443966f, 29.84979f, 53.60952f, 37.968628f, 30.455349f},
         {0.7030074f, 0.033276085f, 0.47200248f, 0.781374f, 0.5777165f, 0.47988737f},
         1,
         {38.5429988f, 25.4570012f, 29.8497906f, 53.60952f, 37.9686279f, 30.455349f, 39.6936479f, 24.3063521f},
         {0, 1, 2, 0, 2, 3}},
        // A nearly flat triangle along the top edge of a piece with a
        // straight corner: its far end rounds to inside the edge from (32 32)
        // to (0 64), so the polygon takes in the piece's corner (64 0).
        {"a flat triangle along a piece with a straight corner",
         {0, 64, 64, 64, 64, 0, 32, 32},
         {64, 64, -0.09602267f, 62.73428f, 31.951988f, 63.36714f},
         {0.9166667f, 0.9166667f, 0.08208304f, 0.90018594f, 0.49937484f, 0.90842634f},
         1,
         {64, 64, 64, 64, 1.23935042f, 62.7606496f, 64, 0, 1.23935034f, 62.7606497f, 31.9519882f, 63.3671417f},
         {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}},
        // A triangle whose first point is repeated at its end: the corner
        // at the repeat is not exactly straight, so its two ears stay two
        // pieces and the triangle is clipped by both.
        {"a triangle outline with its first point repeated",
         {-17.757072f, 27.00585f, 24.40387f, 38.113842f, -0.3636755f, -38.459717f, -17.757072f, 27.00585f},
         {-20.50229f, 35.01078f, -7.920114f, -13.241726f, 23.957285f, -29.44556f},
         {0.02907264f, 0.8828967f, 0.27776602f, 0.3577752f, 0.90783966f, 0.18143243f},
         2,
         {-6.93007791f, -13.7449784f, 5.57434718f, -20.1011945f, 9.38517614f, -8.31929471f, -15.4077326f, 27.624822f,
          -17.7570724f, 27.0058498f},
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        // Out and back along the same points, so without area: summed from
        // its closing term the area is not negative, the outline is
        // reversed, and it cuts into 6 pieces that clip everything away.
        {"an out-and-back outline without area",
         {-28.5964f, -0.25272936f, -96.7515f, 54.621353f, -108.033005f, 3.2188485f, -75.802376f, -8.235024f,
          -108.033005f, 3.2188485f, -96.7515f, 54.621353f, -28.5964f, -0.25272936f, -42.86007f, 72.01224f,
          -52.63105f, -12.173191f, -42.86007f, 72.01224f},
         {-39.46489f, -14.98808f, -107.512115f, -16.772732f, -83.59721f, 56.28202f},
         {0.7966046f, 0.055469356f, 0.24800447f, 0.037803475f, 0.44080758f, 0.76095665f},
         6,
         {},
         {}},
    };
    for (const auto& c : cases) {
        const Clipped clipped = clipByOutline(c.outline, c.triangle, c.uvs);
        EXPECT_EQ(c.pieces, clipped.pieces) << c.name;
        expectNear(c.vertices, clipped.vertices, 1e-4f, c.name);
        EXPECT_EQ(c.triangles, clipped.triangles) << c.name;
    }
}

TEST(SkeletonClipping, CrossingsAreWorkedInDoublePrecision) {
    // A triangle 2400 units long, nearly level, cut down to a corner of a
    // square near (1000, 1000). Worked in float, the last crossing lands
    // 3.5e-3 away from (993.4343, 1007.3353).
    const std::vector<float> square = {991.4224853515625f, 999.4273681640625f, 991.4224853515625f, 1007.3353271484375f,
                                       999.3305053710938f, 1007.3353271484375f, 999.3305053710938f, 999.4273681640625f};
    const Clipped clipped = clipByOutline(square, {-204.62350463867188f, 1001.348876953125f, 2195.37646484375f,
                                                   1010.5328979492188f, 2195.37646484375f, 1013.3411865234375f});
    expectNear({991.4224853515625f, 1007.3252563476562f, 991.4224853515625f, 1005.92578125f, 999.3305053710938f,
                1005.9559936523438f, 999.3305053710938f, 1007.3353271484375f, 993.434326171875f, 1007.3353271484375f},
               clipped.vertices, 1e-4f, "vertices");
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
    // The U given clockwise, so kept: the pieces of the triangulator test,
    // (0 0) (0 30) (10 30) (10 10); (0 0) (10 10) (20 10) (30 0); (20 10)
    // (20 30) (30 30) (30 0), each already clockwise. The triangle
    // (-10, -10) (80, -10) (-10, 80) holds the whole U, so each piece comes
    // out whole, as a fan of 2 triangles; where it starts was traced edge
    // after edge. For the third piece the passes leave (20 -10) (80 -10)
    // (20 50); (80 -10) (40 30) (20 30) (20 -10); (30 30) (20 30) (20 -10)
    // (30 -10); (20 30) (20 10) (30 0) (30 30). For the second, (-10 -10)
    // lies on the line of its first edge, so it is outside and replaced by
    // the crossing there, (-10 -10) itself.
    const std::string json = clipSkeletonJson({0, 30, 10, 30, 10, 10, 20, 10, 20, 30, 30, 30, 30, 0, 0, 0});
    LoadedSkeleton loaded = loadJson(json.c_str());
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
    const char* expected[] = {"(0, 30) (0, 0) (10, 10) (10, 30) ", "(10, 10) (0, 0) (30, 0) (20, 10) ",
                              "(20, 30) (20, 10) (30, 0) (30, 30) "};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], corners(vertices.buffer() + i * 8, 4)) << "piece " << i;
        for (size_t k = i * 8; k < i * 8 + 8; ++k) EXPECT_NEAR(std::round(vertices[k]), vertices[k], 1e-3);
    }
    Vector<unsigned short>& triangles = clipping.getClippedTriangles();
    EXPECT_EQ((std::vector<unsigned short>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}),
              stdOf(triangles));
    Vector<float>& uvs = clipping.getClippedUVs();
    ASSERT_EQ(vertices.size(), uvs.size());
    for (size_t i = 0; i < uvs.size(); ++i) EXPECT_NEAR(vertices[i] / 100, uvs[i], 1e-5);
}

// Counts the blocks allocated through the extension while installed.
class AllocationCounter : public DefaultSpineExtension {
public:
    void* _alloc(size_t size, const char* file, int line) override {
        ++allocations;
        return DefaultSpineExtension::_alloc(size, file, line);
    }
    void* _realloc(void* ptr, size_t size, const char* file, int line) override {
        ++allocations;
        return DefaultSpineExtension::_realloc(ptr, size, file, line);
    }
    int allocations = 0;
};

TEST(SkeletonClipping, ALargeMeshClippedAtOnceGrowsTheOutputGeometrically) {
    // A 50 x 50 grid of 5,000 triangles inside the square (0, 0) to
    // (10, 10), clipped in one call on a new clipper: 15,000 vertices out.
    // Output buffers grown by exactly what each triangle adds would be
    // allocated (and copied whole) about 5,000 times each.
    LoadedSkeleton loaded = loadJson(kClippedSkeleton);
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Slot* clipSlot = loaded.skeleton->findSlot("clip");
    const int side = 50;
    std::vector<float> records;
    for (int j = 0; j <= side; ++j) {
        for (int i = 0; i <= side; ++i) {
            records.insert(records.end(), {0.1f + 0.196f * i, 0.1f + 0.196f * j, float(i) / side, float(j) / side});
        }
    }
    std::vector<unsigned short> triangles;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const auto a = static_cast<unsigned short>(j * (side + 1) + i), c = static_cast<unsigned short>(a + side + 1);
            triangles.insert(triangles.end(), {a, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(c + 1),
                                               a, static_cast<unsigned short>(c + 1), c});
        }
    }
    SkeletonClipping clipping;
    ASSERT_EQ(1u, clipping.clipStart(*clipSlot, static_cast<ClippingAttachment*>(clipSlot->getAttachment())));

    AllocationCounter counter;
    SpineExtension* previous = SpineExtension::getInstance();
    SpineExtension::setInstance(&counter);
    clipping.clipTriangles(records.data(), triangles.data(), triangles.size(), records.data() + 2, 4);
    SpineExtension::setInstance(previous);

    ASSERT_EQ(30000u, clipping.getClippedVertices().size());
    EXPECT_EQ(records[52 * 4], clipping.getClippedVertices()[2]);  // wholly inside: as they are
    ASSERT_EQ(15000u, clipping.getClippedTriangles().size());
    // Vertices, texture coordinates and indexes, each about
    // log(30,000) / log(1.5) = 25 buffers at most, and a few working ones.
    EXPECT_LE(counter.allocations, 3 * 25 + 6);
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

} // namespace

TEST(SkeletonClipping, AnOutlineThatMovedIsCutAgain) {
    // The notched outline keeps its pieces while it stands still; once its
    // bone turns, a clipper that clipped before gives what a new one gives.
    LoadedSkeleton loaded = loadJson(clipSkeletonJson(kNotched).c_str());
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Slot* clipSlot = loaded.skeleton->findSlot("clip");
    Slot* endSlot = loaded.skeleton->findSlot("art");
    auto* attachment = static_cast<ClippingAttachment*>(clipSlot->getAttachment());
    auto clip = [&](SkeletonClipping& clipping) {
        clipping.clipStart(*clipSlot, attachment);
        float records[] = {-20, -20, 0, 0, 20, -20, 1, 0, 0, 20, 0, 1};
        unsigned short indexes[] = {0, 1, 2};
        clipping.clipTriangles(records, indexes, 3, records + 2, 4);
        std::vector<float> clipped = stdOf(clipping.getClippedVertices());
        clipping.clipEnd(*endSlot);
        return clipped;
    };
    loaded.skeleton->updateWorldTransform();
    SkeletonClipping clipping;
    const std::vector<float> still = clip(clipping);
    EXPECT_EQ(still, clip(clipping));
    loaded.skeleton->getRootBone()->setRotation(90);
    loaded.skeleton->updateWorldTransform();
    SkeletonClipping fresh;
    const std::vector<float> turned = clip(fresh);
    EXPECT_NE(still, turned);
    EXPECT_EQ(turned, clip(clipping));
}
