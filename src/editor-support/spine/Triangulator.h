#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

// Splits a clipping outline into triangles (ear clipping), then merges them
// into convex pieces. Every choice below decides which vertices a clipped
// attachment draws, how many and in what order, so each is deliberate.
//
// Points are y up. A corner (a, b, c) turns clockwise when
// (b - a) x (c - a) < 0, is straight when it is 0.
class Triangulator : public SpineObject {
public:
    // Polygons with more vertices give no triangles: ear clipping grows with
    // the cube of the vertex count, and it runs every frame.
    static constexpr size_t MaxVertices = 256;

    Triangulator();
    ~Triangulator() override;

    // Reverses the polygon [x, y, ...] (vertex k becomes vertex n - 1 - k)
    // unless it winds clockwise; one without area is reversed too. True when
    // it was reversed.
    static bool makeClockwise(Vector<float>& polygon);

    // Triangle vertex indexes of the clockwise outline [x, y, ...]. Each cut
    // takes the first corner, from position 0, that turns clockwise or not
    // at all and whose triangle holds no corner turning counter-clockwise
    // (on its edges counts as held); it is emitted as (previous, corner,
    // next). The last three indexes come as (third, first, second).
    Vector<int>& triangulate(Vector<float>& vertices);
    // Convex pieces [x, y, ...] covering the triangles, their points in the
    // order the merging left them; owned by the triangulator until the next
    // call. Triangles naming no vertex are left out.
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);

private:
    // A fresh, empty piece; pieces and polygons are reused from call to
    // call, so a warm clipper allocates nothing.
    Vector<int>& addPiece();

    Vector<int> _indices;
    Vector<bool> _reflex;  // of each corner of _indices
    Vector<int> _triangles;
    Vector<Vector<int>*> _pieces;  // the first _pieceCount are in use
    size_t _pieceCount = 0;
    Vector<int> _windings;  // of each piece's first triangle
    Vector<Vector<float>*> _polygonPool;
    Vector<Vector<float>*> _polygons;
};

} // namespace spine
