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

    // Triangle vertex indexes of the clockwise polygon [x, y, ...].
    Vector<int>& triangulate(Vector<float>& vertices);
    // Convex clockwise polygons [x, y, ...] covering the triangles; owned by
    // the triangulator until the next call.
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);

private:
    void clearPolygons();

    Vector<int> _indices;
    Vector<int> _triangles;
    Vector<Vector<int>> _pieces;
    Vector<Vector<float>*> _polygons;
};

} // namespace spine
