/*
 * Checks the value types Size, Rect, Color4B and Color4F: defaults, scaling, Rect edges,
 * containment, intersection and merging, and colour conversion and comparison. Rect takes x, y,
 * width and height, and its max edges are origin plus size with no reordering, which the
 * negative-width cases pin down.
 */
#include <gtest/gtest.h>

#include "math/Color.h"
#include "math/Rect.h"
#include "math/Size.h"

namespace keel {
namespace {

TEST(Size, DefaultAndScalarProduct) {
    EXPECT_EQ(Size(), Size(0, 0));
    // Each side is scaled: 3 * 2.5 = 7.5 and -4 * 2.5 = -10.
    EXPECT_EQ(Size(3, -4) * 2.5f, Size(7.5f, -10));
}

TEST(Rect, Edges) {
    const Rect r(1, 2, 10, 20);
    EXPECT_EQ(r.origin, Vec2(1, 2));
    EXPECT_EQ(r.size, Size(10, 20));
    EXPECT_EQ(r.getMinX(), 1.0f);
    // Max edges are origin plus size: 1 + 10 = 11 and 2 + 20 = 22.
    EXPECT_EQ(r.getMaxX(), 11.0f);
    EXPECT_EQ(r.getMinY(), 2.0f);
    EXPECT_EQ(r.getMaxY(), 22.0f);
    // A negative width is not normalised: max lies left of min.
    EXPECT_EQ(Rect(5, 0, -3, 1).getMaxX(), 2.0f);
}

TEST(Rect, ContainsPointIncludesEdges) {
    const Rect r(0, 0, 10, 10);
    // Points on the boundary, such as (10, 10), count as inside; a point past an edge by as little
    // as 0.001 is outside.
    const struct {
        Vec2 point;
        bool inside;
    } cases[] = {
        {Vec2(5, 5), true},     {Vec2(0, 0), true},      {Vec2(10, 10), true},   {Vec2(10, 0), true},
        {Vec2(10.001f, 5), false}, {Vec2(5, -0.001f), false}, {Vec2(-1, 5), false}, {Vec2(5, 11), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.containsPoint(c.point), c.inside) << c.point.x << ", " << c.point.y;
    }
}

TEST(Rect, IntersectsRectCountsTouchingEdges) {
    const Rect r(0, 0, 10, 10);
    const struct {
        const char* name;
        Rect other;
        bool intersects;
    } cases[] = {
        {"overlap", Rect(5, 5, 10, 10), true},
        {"corner touch", Rect(10, 10, 5, 5), true},
        {"edge touch left", Rect(-5, 2, 5, 2), true},
        {"inside", Rect(2, 2, 1, 1), true},
        {"enclosing", Rect(-5, -5, 30, 30), true},
        {"right of", Rect(10.5f, 0, 5, 5), false},
        {"left of", Rect(-6, 0, 5, 5), false},
        {"above", Rect(0, 10.5f, 5, 5), false},
        {"below", Rect(0, -6, 5, 5), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.intersects) << c.name;
        // Every pair is also tried in reverse, so intersectsRect must give the same answer from
        // either side.
        EXPECT_EQ(c.other.intersectsRect(r), c.intersects) << c.name << " (swapped)";
    }
}

TEST(Rect, MergeIsBoundingBox) {
    Rect r(0, 0, 10, 10);
    // The union of x 0..10 and 5..25 is 0..25, and of y 0..10 and -5..-3 is -5..10, which gives
    // width 25 and height 15.
    r.merge(Rect(5, -5, 20, 2));
    EXPECT_EQ(r, Rect(0, -5, 25, 15));

    Rect inner(0, 0, 10, 10);
    // Merging a rectangle that is already inside leaves the bounds unchanged.
    inner.merge(Rect(2, 2, 1, 1));
    EXPECT_EQ(inner, Rect(0, 0, 10, 10));

    // Negative width taken as is: minX stays the origin (5), maxX is 5 - 8 = -3.
    Rect negative(5, 0, -8, 4);
    // The other rect spans 4..5 in x, so minX becomes 4 and maxX becomes max(-3, 5) = 5, for a
    // width of 1; y spans 0..4 either way.
    negative.merge(Rect(4, 0, 1, 1));
    EXPECT_EQ(negative, Rect(4, 0, 1, 4));
}

TEST(Color, DefaultsAndConstants) {
    // Default colours are zero in every channel including alpha, unlike BLACK, whose alpha is
    // full.
    EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
    EXPECT_EQ(Color4B::WHITE, Color4B(255, 255, 255, 255));
    EXPECT_EQ(Color4B::BLACK, Color4B(0, 0, 0, 255));
    EXPECT_EQ(Color4F::WHITE, Color4F(1, 1, 1, 1));
    EXPECT_EQ(Color4F::BLACK, Color4F(0, 0, 0, 1));
    EXPECT_EQ(Color4F(Color4B::WHITE), Color4F::WHITE);
}

TEST(Color, Color4FFromColor4BDividesBy255) {
    // 128 / 255 is about 0.50196, so only the blue channel needs a tolerance.
    const Color4F c(Color4B(255, 0, 128, 255));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_NEAR(c.b, 0.50196f, 1e-5f);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(Color, NotEqualWhenAnyChannelDiffers) {
    const Color4F base(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(base != Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    for (int channel = 0; channel < 4; ++channel) {
        Color4F other = base;
        // Pointers into the copy let one loop change each channel in turn.
        float* channels[] = {&other.r, &other.g, &other.b, &other.a};
        *channels[channel] += 1e-6f; // exact comparison sees the smallest change
        EXPECT_TRUE(base != other) << channel;
    }
}

} // namespace
} // namespace keel
