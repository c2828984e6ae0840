#pragma once

#include "editor-support/spine/ReflexVertexGrid.h"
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
    Triangulator();
    ~Triangulator() override;

    // Reverses the polygon [x, y, ...] (vertex k becomes vertex n - 1 - k)
    // unless it winds clockwise; one without area is reversed too. True when
    // it was reversed.
    static bool makeClockwise(Vector<float>& polygon);

    // Triangle vertex indexes of the clockwise outline [x, y, ...], of any
    // size. Each cut takes the first corner, from position 0, that turns
    // clockwise or not at all and whose triangle holds no corner turning
    // counter-clockwise (on its edges counts as held); it is emitted as
    // (previous, corner, next). The last three indexes come as (third,
    // first, second).
    Vector<int>& triangulate(Vector<float>& vertices);
    // Convex pieces [x, y, ...] covering the triangles, their points in the
    // order the merging left them; owned by the triangulator until the next
    // call. Triangles naming no vertex are left out.
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);
    // The pieces of the last decompose.
    Vector<Vector<float>*>& getPolygons() { return _polygons; }

private:
    // A fresh, empty piece; pieces and polygons are reused from call to
    // call, so a warm clipper allocates nothing.
    Vector<int>& addPiece();

    // Ear clipping works on a ring of the vertexes not yet cut off, each
    // with its corner's state; everything is indexed by vertex.
    Vector<int> _previous, _next;
    Vector<bool> _reflex, _cut;
    // The reflex vertexes: only they can spoil an ear.
    ReflexVertexGrid _reflexGrid;
    // Convex corners to test, lowest first (a heap; entries whose corner
    // changed since are passed over).
    Vector<int> _candidates;
    // Convex corners, highest first (a heap; entries cut off or reflex since
    // are dropped when they come up): when no corner is an ear, the cut
    // falls back to the highest, without a walk round the outline each time.
    Vector<int> _convex;
    // A reflex vertex a convex corner's triangle holds, or -1; and for each
    // reflex vertex, the corners it was found in, as a list through
    // _blockedLinks (entries may be out of date).
    Vector<int> _blocker, _firstBlocked;
    struct BlockedLink {
        int vertex, next;
    };
    Vector<BlockedLink> _blockedLinks;
    Vector<int> _triangles;
    Vector<Vector<int>*> _pieces;  // the first _pieceCount are in use
    size_t _pieceCount = 0;
    Vector<int> _windings;  // of each piece's first triangle
    // A piece of three indexes, by its first two, then its place.
    struct LoneTriangle {
        int first, second;
        size_t piece;
        bool operator<(const LoneTriangle& other) const {
            if (first != other.first) return first < other.first;
            if (second != other.second) return second < other.second;
            return piece < other.piece;
        }
    };
    Vector<LoneTriangle> _loneTriangles;
    Vector<Vector<float>*> _polygonPool;
    Vector<Vector<float>*> _polygons;
};

} // namespace spine
