#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

// Splits a simple polygon into triangles (ear clipping), then merges them
// into convex pieces.
class Triangulator : public SpineObject {
public:
    // Polygons with more vertices are not split (their clipping is skipped):
    // ear clipping grows with the cube of the vertex count.
    static constexpr size_t MaxVertices = 256;

    Triangulator();
    ~Triangulator() override;

    // Triangle vertex indexes of the simple polygon [x, y, ...], either
    // way round. Ears are cut from the lowest index on, each as (previous,
    // current, next); the last three indexes remaining come as (third,
    // first, second).
    Vector<int>& triangulate(Vector<float>& vertices);
    // Convex polygons [x, y, ...] covering the triangles, wound as they are;
    // owned by the triangulator until the next call. Triangles naming no
    // vertex are left out.
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);

private:
    void clearPolygons();

    Vector<int> _indices;
    Vector<int> _triangles;
    Vector<Vector<int>> _pieces;
    Vector<int> _windings;  // of each piece's first triangle
    Vector<Vector<float>*> _polygons;
};

} // namespace spine
