/*
 * Tests point containment and rectangle overlap, and merges two rectangles into their bounding
 * box. Every test compares the min and max edges that the header derives from origin and size.
 */
#include "math/Rect.h"

#include <algorithm>

namespace keel {

bool Rect::containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || rect.getMinY() > getMaxY() ||
             getMinY() > rect.getMaxY());
}

void Rect::merge(const Rect& rect) {
    const float minX = std::min(getMinX(), rect.getMinX());
    const float minY = std::min(getMinY(), rect.getMinY());
    const float maxX = std::max(getMaxX(), rect.getMaxX());
    const float maxY = std::max(getMaxY(), rect.getMaxY());
    origin = Vec2(minX, minY);
    // Example: merging (0, 0, 2, 2) with (3, 1, 1, 4) takes min (0, 0) and max (4, 5), giving
    // origin (0, 0) and size (4, 5).
    size = Size(maxX - minX, maxY - minY);
}

} // namespace keel
