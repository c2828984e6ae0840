/*
 * Rebuilds, on each update, the world-space polygons of the bounding-box attachments on a
 * skeleton's active slots, then answers hit tests against them. update fills _boundingBoxes and
 * _polygons in step, so index i of one matches index i of the other. The point and segment queries
 * rely on that pairing to return the attachment whose polygon was hit. Polygons from the previous
 * update are moved to a pool and reused rather than freed. The aabb queries read only the bounds
 * stored by the last update.
 */
#include "editor-support/spine/SkeletonBounds.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"

#include <cfloat>

namespace spine {

SkeletonBounds::SkeletonBounds() = default;

// Owns every polygon, pooled or in use; the attachments in _boundingBoxes are only referenced and
// are not deleted here.
SkeletonBounds::~SkeletonBounds() {
    for (Polygon* polygon : _polygonPool) delete polygon;
    for (Polygon* polygon : _polygons) delete polygon;
}

void SkeletonBounds::update(Skeleton& skeleton, bool updateAabb) {
    // The last update's polygons go back to the pool before the lists are cleared, so a skeleton
    // showing the same boxes each frame allocates nothing after the first update.
    _polygonPool.addAll(_polygons);
    _polygons.clear();
    _boundingBoxes.clear();
    for (Slot* slot : skeleton.getSlots()) {
        // Slots on inactive bones are skipped even when they hold a bounding box.
        if (!slot->getBone().isActive()) continue;
        Attachment* attachment = slot->getAttachment();
        if (!attachment || !attachment->getRTTI().instanceOf(BoundingBoxAttachment::rtti)) continue;
        BoundingBoxAttachment* box = static_cast<BoundingBoxAttachment*>(attachment);
        Polygon* polygon;
        if (_polygonPool.size() > 0) {
            polygon = _polygonPool[_polygonPool.size() - 1];
            _polygonPool.removeAt(_polygonPool.size() - 1);
        } else {
            polygon = new (__FILE__, __LINE__) Polygon();
        }
        // Rounded down to whole x, y pairs: a length of 7 gives 6 floats, three points.
        size_t count = box->getWorldVerticesLength() / 2 * 2;
        polygon->_count = static_cast<int>(count);
        polygon->_vertices.setSize(count, 0);
        box->computeWorldVertices(*slot, 0, count, polygon->_vertices, 0);
        _boundingBoxes.add(box);
        _polygons.add(polygon);
    }
    if (!updateAabb) {
        _minX = _minY = _maxX = _maxY = 0;
        return;
    }
    // Starting from the extreme floats makes the first vertex set every bound.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (Polygon* polygon : _polygons) {
        for (int i = 0; i + 1 < polygon->_count; i += 2) {
            float x = polygon->_vertices[static_cast<size_t>(i)], y = polygon->_vertices[static_cast<size_t>(i) + 1];
            minX = x < minX ? x : minX;
            minY = y < minY ? y : minY;
            maxX = x > maxX ? x : maxX;
            maxY = y > maxY ? y : maxY;
        }
    }
    // With no polygons the bounds stay inverted (FLT_MAX above -FLT_MAX) and are reset to zero, so
    // getWidth and getHeight give 0.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
    _minX = minX, _minY = minY, _maxX = maxX, _maxY = maxY;
}

bool SkeletonBounds::aabbcontainsPoint(float x, float y) {
    return x >= _minX && x <= _maxX && y >= _minY && y <= _maxY;
}

bool SkeletonBounds::aabbintersectsSegment(float x1, float y1, float x2, float y2) {
    // A segment wholly left of, below, right of or above the box misses it. Otherwise the
    // segment's line is tested against each of the four box edges in turn, and a crossing exactly
    // at a corner does not count.
    if ((x1 <= _minX && x2 <= _minX) || (y1 <= _minY && y2 <= _minY) || (x1 >= _maxX && x2 >= _maxX) ||
        (y1 >= _maxY && y2 >= _maxY))
        return false;
    float m = (y2 - y1) / (x2 - x1);
    float y = m * (_minX - x1) + y1;
    if (y > _minY && y < _maxY) return true;
    y = m * (_maxX - x1) + y1;
    if (y > _minY && y < _maxY) return true;
    float x = (_minY - y1) / m + x1;
    if (x > _minX && x < _maxX) return true;
    x = (_maxY - y1) / m + x1;
    return x > _minX && x < _maxX;
}

// The overlap is strict: two boxes that only share an edge do not intersect.
bool SkeletonBounds::aabbIntersectsSkeleton(SkeletonBounds& bounds) {
    return _minX < bounds._maxX && _maxX > bounds._minX && _minY < bounds._maxY && _maxY > bounds._minY;
}

// An even-odd ray cast: each edge that crosses the horizontal line through y to the left of x
// flips inside. The count is clamped to the stored vertices and to whole pairs, and with under
// three points nothing is inside. For the square 0,0 10,0 10,10 0,10 and the point 5,5, the left
// edge crosses at x 0 < 5 but the right edge crosses at 10, so one flip gives true.
bool SkeletonBounds::containsPoint(Polygon* polygon, float x, float y) {
    if (!polygon) return false;
    const Vector<float>& v = polygon->_vertices;
    size_t n = static_cast<size_t>(polygon->_count < 0 ? 0 : polygon->_count);
    if (n > v.size()) n = v.size();
    n -= n % 2;
    if (n < 6) return false;
    bool inside = false;
    for (size_t i = 0, previous = n - 2; i < n; previous = i, i += 2) {
        float vy = v[i + 1], py = v[previous + 1];
        // The half-open test (one end strictly below y, the other at or above it) counts a vertex
        // lying on the line once, not twice.
        if ((vy < y && py >= y) || (py < y && vy >= y)) {
            float vx = v[i];
            if (vx + (y - vy) / (py - vy) * (v[previous] - vx) < x) inside = !inside;
        }
    }
    return inside;
}

// Polygons are tested in slot order, so where boxes overlap, the one whose slot comes first is
// returned.
BoundingBoxAttachment* SkeletonBounds::containsPoint(float x, float y) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (containsPoint(_polygons[i], x, y)) return _boundingBoxes[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (intersectsSegment(_polygons[i], x1, y1, x2, y2)) return _boundingBoxes[i];
    return nullptr;
}

// Walks each edge, starting with the one from the last point back to the first, and solves the two
// lines' crossing with determinants. The crossing must lie within both the edge's and the
// segment's x and y ranges. Parallel edges (det3 zero) are skipped, and two points are enough to
// give edges to test.
bool SkeletonBounds::intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2) {
    if (!polygon) return false;
    const Vector<float>& v = polygon->_vertices;
    size_t n = static_cast<size_t>(polygon->_count < 0 ? 0 : polygon->_count);
    if (n > v.size()) n = v.size();
    n -= n % 2;
    if (n < 4) return false;
    float width12 = x1 - x2, height12 = y1 - y2;
    float det1 = x1 * y2 - y1 * x2;
    float x3 = v[n - 2], y3 = v[n - 1];
    for (size_t i = 0; i < n; i += 2) {
        float x4 = v[i], y4 = v[i + 1];
        float det2 = x3 * y4 - y3 * x4;
        float width34 = x3 - x4, height34 = y3 - y4;
        float det3 = width12 * height34 - height12 * width34;
        if (det3 != 0) {
            float x = (det1 * width34 - width12 * det2) / det3;
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
                float y = (det1 * height34 - height12 * det2) / det3;
                if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                    return true;
            }
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

Polygon* SkeletonBounds::getPolygon(BoundingBoxAttachment* attachment) {
    // Null when the attachment was not shown at the last update.
    int index = _boundingBoxes.indexOf(attachment);
    return index < 0 ? nullptr : _polygons[static_cast<size_t>(index)];
}

} // namespace spine
