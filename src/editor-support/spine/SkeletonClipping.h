#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Triangulator.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class ClippingAttachment;
class Slot;

// Clips the triangles of the slots drawn after a clipping attachment,
// until its end slot, by the convex pieces of its outline.
class SkeletonClipping : public SpineObject {
public:
    SkeletonClipping();
    ~SkeletonClipping() override;

    // Starts clipping with the attachment's outline (world space); returns
    // the number of convex pieces. An outline of under 3 vertices has none:
    // the slots it clips draw nothing. Does nothing (0) while already
    // clipping.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    // Ends the clip after the clipping attachment's end slot.
    void clipEnd(Slot& slot);
    void clipEnd();
    bool isClipping() const { return _clipAttachment != nullptr; }

    // Triangles over interleaved records of stride floats: x, y at
    // vertices[i * stride], u, v at uvs[i * stride]. Indexes must be below
    // the number of records the caller holds. Each triangle gives one
    // polygon per piece it overlaps, in piece order, fanned from its first
    // point; a triangle wholly inside a piece comes out as it is.
    void clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs, size_t stride);
    // Packed x, y and u, v pairs.
    void clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs);

    Vector<float>& getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return _clippedTriangles; }
    Vector<float>& getClippedUVs() { return _clippedUVs; }

private:
    enum class Overlap { None, Whole, Part };

    // Clips the triangle [x1, y1, x2, y2, x3, y3] by the clockwise convex
    // piece (closed by its first point repeated). Part leaves the clipped
    // polygon in the working list.
    Overlap clip(const double* triangle, const Vector<float>& piece);

    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _clippedVertices;
    Vector<unsigned short> _clippedTriangles;
    Vector<float> _clippedUVs;
    // Working points in double: rounding each pass's crossings to float
    // moves clipped vertices visibly on large skeletons.
    Vector<double> _working, _next;
    Vector<bool> _inside;
    ClippingAttachment* _clipAttachment = nullptr;
    Vector<Vector<float>*>* _clippingPolygons = nullptr;
    // The last outline cut into pieces, as given; the triangulator keeps
    // its pieces until it cuts another.
    Vector<float> _outline;
    bool _outlineCut = false;
};

} // namespace spine
