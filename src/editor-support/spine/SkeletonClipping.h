#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Triangulator.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class ClippingAttachment;
class Slot;

// Clips the triangles of the slots drawn after a clipping attachment,
// until its end slot.
class SkeletonClipping : public SpineObject {
public:
    SkeletonClipping();
    ~SkeletonClipping() override;

    // Starts clipping with the attachment's polygon (world space); returns
    // the number of convex pieces, 0 when already clipping.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    // Ends the clip after the clipping attachment's end slot.
    void clipEnd(Slot& slot);
    void clipEnd();
    bool isClipping() const { return _clipAttachment != nullptr; }

    // Triangles over interleaved records of stride floats: x, y at
    // vertices[i * stride], u, v at uvs[i * stride]. Indexes must be below
    // the number of records the caller holds.
    void clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs, size_t stride);
    // Packed x, y and u, v pairs.
    void clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs);

    Vector<float>& getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return _clippedTriangles; }
    Vector<float>& getClippedUVs() { return _clippedUVs; }

private:
    // Clips the triangle by the convex clockwise polygon (closed by its
    // first point repeated) into output; false when it lies wholly inside.
    bool clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>& polygon,
              Vector<float>& output);
    // Reverses the polygon when it winds the other way (y up); a polygon
    // with no area is left as it is.
    static void makeWinding(Vector<float>& polygon, bool clockwise);

    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _clipOutput;
    Vector<float> _clippedVertices;
    Vector<unsigned short> _clippedTriangles;
    Vector<float> _clippedUVs;
    Vector<float> _scratchA, _scratchB;
    ClippingAttachment* _clipAttachment = nullptr;
    Vector<Vector<float>*>* _clippingPolygons = nullptr;
};

} // namespace spine
