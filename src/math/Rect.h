#pragma once

#include "math/Size.h"
#include "math/Vec2.h"

namespace keel {

// An axis-aligned rectangle. Sizes are taken as they are: a negative width
// puts the "max" edge left of the origin and is not normalised.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }

    // Edges count as inside.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only touch at an edge or corner intersect.
    bool intersectsRect(const Rect& rect) const;
    // Grows this rectangle to the bounding box of both.
    void merge(const Rect& rect);

    constexpr bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    constexpr bool operator!=(const Rect& r) const { return !(*this == r); }
};

} // namespace keel
