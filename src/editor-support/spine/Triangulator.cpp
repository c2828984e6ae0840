#include "editor-support/spine/Triangulator.h"

namespace spine {

namespace {
// In double: the products of float coordinates are exact there, so the
// sign of a nearly straight corner does not depend on rounding.
struct Point {
    double x, y;
};

Point at(const Vector<float>& vertices, int index) {
    return Point{vertices[static_cast<size_t>(index) * 2], vertices[static_cast<size_t>(index) * 2 + 1]};
}

// (b - a) x (c - a): negative when a, b, c turn clockwise.
double cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// 1 for a clockwise or straight corner, -1 for a counter-clockwise one:
// pieces grow only while every corner keeps their first triangle's value.
int winding(Point a, Point b, Point c) { return cross(a, b, c) <= 0 ? 1 : -1; }

// p lies in the clockwise triangle a, b, c or on one of its edges.
bool holds(Point a, Point b, Point c, Point p) {
    return cross(a, b, p) <= 0 && cross(b, c, p) <= 0 && cross(c, a, p) <= 0;
}
} // namespace

Triangulator::Triangulator() = default;

Triangulator::~Triangulator() {
    for (Vector<int>* piece : _pieces) delete piece;
    for (Vector<float>* polygon : _polygonPool) delete polygon;
}

bool Triangulator::makeClockwise(Vector<float>& polygon) {
    size_t count = polygon.size() / 2;
    if (count == 0) return false;
    // Twice the signed area: positive when counter-clockwise.
    double area = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t j = (i + 1) % count;
        area += static_cast<double>(polygon[i * 2]) * polygon[j * 2 + 1] -
                static_cast<double>(polygon[j * 2]) * polygon[i * 2 + 1];
    }
    if (area < 0) return false;
    for (size_t i = 0, j = count - 1; i < j; ++i, --j) {
        float x = polygon[i * 2], y = polygon[i * 2 + 1];
        polygon[i * 2] = polygon[j * 2];
        polygon[i * 2 + 1] = polygon[j * 2 + 1];
        polygon[j * 2] = x;
        polygon[j * 2 + 1] = y;
    }
    return true;
}

Vector<int>& Triangulator::triangulate(Vector<float>& vertices) {
    _triangles.clear();
    size_t count = vertices.size() / 2;
    if (count < 3 || count > MaxVertices) return _triangles;
    _indices.clear();
    _reflex.clear();
    for (size_t i = 0; i < count; ++i) _indices.add(static_cast<int>(i));
    auto corner = [&](size_t p) {
        size_t m = _indices.size();
        return cross(at(vertices, _indices[(p + m - 1) % m]), at(vertices, _indices[p]),
                     at(vertices, _indices[(p + 1) % m])) > 0;
    };
    for (size_t p = 0; p < count; ++p) _reflex.add(corner(p));

    while (_indices.size() > 3) {
        size_t m = _indices.size();
        size_t ear = m, lastConvex = m;
        for (size_t p = 0; p < m && ear == m; ++p) {
            if (_reflex[p]) continue;
            lastConvex = p;
            size_t previous = (p + m - 1) % m, next = (p + 1) % m;
            Point a = at(vertices, _indices[previous]), b = at(vertices, _indices[p]), c = at(vertices, _indices[next]);
            // Only a reflex vertex can lie in a convex corner's triangle.
            bool empty = true;
            for (size_t q = 0; q < m && empty; ++q) {
                if (!_reflex[q] || q == previous || q == p || q == next) continue;
                if (holds(a, b, c, at(vertices, _indices[q]))) empty = false;
            }
            if (empty) ear = p;
        }
        // No clean ear (a degenerate or self-crossing outline): the last
        // convex corner, or the first corner when none is convex.
        if (ear == m) ear = lastConvex != m ? lastConvex : 0;
        size_t previous = (ear + m - 1) % m, next = (ear + 1) % m;
        _triangles.add(_indices[previous]);
        _triangles.add(_indices[ear]);
        _triangles.add(_indices[next]);
        _indices.removeAt(ear);
        _reflex.removeAt(ear);
        // Only the two neighbours' corners changed.
        m = _indices.size();
        size_t before = (ear + m - 1) % m, after = ear % m;
        _reflex[before] = corner(before);
        _reflex[after] = corner(after);
    }
    // The last three start at their third, which lets them join a fan based there.
    _triangles.add(_indices[2]);
    _triangles.add(_indices[0]);
    _triangles.add(_indices[1]);
    return _triangles;
}

Vector<int>& Triangulator::addPiece() {
    if (_pieceCount == _pieces.size()) _pieces.add(new (__FILE__, __LINE__) Vector<int>());
    Vector<int>& piece = *_pieces[_pieceCount++];
    piece.clear();
    return piece;
}

Vector<Vector<float>*>& Triangulator::decompose(Vector<float>& vertices, Vector<int>& triangles) {
    _pieceCount = 0;
    _windings.clear();
    _polygons.clear();
    int count = static_cast<int>(vertices.size() / 2);
    auto named = [count](int index) { return index >= 0 && index < count; };

    // Fans: a triangle starting at the current piece's first index grows it
    // while both corners its third index makes keep the piece's winding.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int first = triangles[t], second = triangles[t + 1], third = triangles[t + 2];
        if (!named(first) || !named(second) || !named(third)) continue;
        Point added = at(vertices, third);
        if (_pieceCount > 0 && (*_pieces[_pieceCount - 1])[0] == first) {
            Vector<int>& piece = *_pieces[_pieceCount - 1];
            size_t n = piece.size();
            int pieceWinding = _windings[_pieceCount - 1];
            if (winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), added) == pieceWinding &&
                winding(added, at(vertices, piece[0]), at(vertices, piece[1])) == pieceWinding) {
                piece.add(third);
                continue;
            }
        }
        Vector<int>& piece = addPiece();
        piece.add(first);
        piece.add(second);
        piece.add(third);
        _windings.add(winding(at(vertices, first), at(vertices, second), added));
    }

    // Lone triangles: a piece takes one that starts at its first index and
    // continues from its last, both as they were before it took any, when
    // both new corners keep the winding of its closing corner. After a take
    // the search goes on from the second piece.
    for (size_t i = 0; i < _pieceCount; ++i) {
        Vector<int>& piece = *_pieces[i];
        size_t n = piece.size();
        if (n == 0) continue;
        int firstIndex = piece[0], lastIndex = piece[n - 1];
        int closing = winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), at(vertices, piece[0]));
        for (size_t other = 0; other < _pieceCount; ++other) {
            Vector<int>& triangle = *_pieces[other];
            if (other == i || triangle.size() != 3 || triangle[0] != firstIndex || triangle[1] != lastIndex) continue;
            int third = triangle[2];
            Point added = at(vertices, third);
            n = piece.size();
            if (winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), added) == closing &&
                winding(added, at(vertices, piece[0]), at(vertices, piece[1])) == closing) {
                piece.add(third);
                triangle.clear();
                other = 0;  // the loop's step makes it 1
            }
        }
    }

    size_t used = 0;
    for (size_t i = 0; i < _pieceCount; ++i) {
        Vector<int>& piece = *_pieces[i];
        if (piece.size() == 0) continue;
        if (used == _polygonPool.size()) _polygonPool.add(new (__FILE__, __LINE__) Vector<float>());
        Vector<float>* polygon = _polygonPool[used++];
        polygon->clear();
        for (int index : piece) {
            polygon->add(vertices[static_cast<size_t>(index) * 2]);
            polygon->add(vertices[static_cast<size_t>(index) * 2 + 1]);
        }
        _polygons.add(polygon);
    }
    return _polygons;
}

} // namespace spine
