#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoundingBoxAttachment;
class Skeleton;

// The world vertices of one bounding box: [x, y, ...], _count floats used.
class Polygon : public SpineObject {
public:
    Polygon() = default;
    ~Polygon() override = default;

    Vector<float> _vertices;
    int _count = 0;
};

// Hit tests against the bounding boxes a skeleton shows.
class SkeletonBounds : public SpineObject {
public:
    SkeletonBounds();
    ~SkeletonBounds() override;

    // Collects the polygons of the shown bounding boxes; with updateAabb
    // also their axis-aligned bounds (else those are cleared).
    void update(Skeleton& skeleton, bool updateAabb);

    bool aabbcontainsPoint(float x, float y);
    bool aabbintersectsSegment(float x1, float y1, float x2, float y2);
    bool aabbIntersectsSkeleton(SkeletonBounds& bounds);

    // Null polygons contain and intersect nothing.
    bool containsPoint(Polygon* polygon, float x, float y);
    // The first bounding box containing the point, or null.
    BoundingBoxAttachment* containsPoint(float x, float y);
    BoundingBoxAttachment* intersectsSegment(float x1, float y1, float x2, float y2);
    bool intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2);

    Polygon* getPolygon(BoundingBoxAttachment* attachment);
    Vector<Polygon*>& getPolygons() { return _polygons; }
    Vector<BoundingBoxAttachment*>& getBoundingBoxes() { return _boundingBoxes; }

    float getWidth() const { return _maxX - _minX; }
    float getHeight() const { return _maxY - _minY; }

private:
    Vector<Polygon*> _polygonPool;
    Vector<BoundingBoxAttachment*> _boundingBoxes;
    Vector<Polygon*> _polygons;
    float _minX = 0, _minY = 0, _maxX = 0, _maxY = 0;
};

} // namespace spine
