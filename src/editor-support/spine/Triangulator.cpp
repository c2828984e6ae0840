#include "editor-support/spine/Triangulator.h"

namespace spine {

namespace {
struct Point {
    float x, y;
};

Point at(const Vector<float>& vertices, int index) {
    return Point{vertices[static_cast<size_t>(index) * 2], vertices[static_cast<size_t>(index) * 2 + 1]};
}

// Cross product of (b - a) and (c - b): negative for a right turn, which is
// convex in a clockwise polygon.
float turn(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x); }

bool insideTriangle(Point p, Point a, Point b, Point c) {
    // Clockwise triangle: p is inside when it is right of (or on) every edge.
    return turn(a, b, p) <= 0 && turn(b, c, p) <= 0 && turn(c, a, p) <= 0;
}

bool isConvex(const Vector<float>& vertices, const Vector<int>& piece) {
    size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) {
        Point a = at(vertices, piece[(i + n - 1) % n]), b = at(vertices, piece[i]), c = at(vertices, piece[(i + 1) % n]);
        if (turn(a, b, c) > 0) return false;
    }
    return true;
}
} // namespace

Triangulator::Triangulator() = default;

Triangulator::~Triangulator() { clearPolygons(); }

void Triangulator::clearPolygons() {
    for (Vector<float>* polygon : _polygons) delete polygon;
    _polygons.clear();
}

Vector<int>& Triangulator::triangulate(Vector<float>& vertices) {
    _triangles.clear();
    size_t count = vertices.size() / 2;
    if (count < 3 || count > MaxVertices) return _triangles;
    _indices.clear();
    for (size_t i = 0; i < count; ++i) _indices.add(static_cast<int>(i));
    while (_indices.size() > 3) {
        size_t m = _indices.size();
        size_t ear = m;
        for (size_t i = 0; i < m && ear == m; ++i) {
            int prev = _indices[(i + m - 1) % m], current = _indices[i], next = _indices[(i + 1) % m];
            Point a = at(vertices, prev), b = at(vertices, current), c = at(vertices, next);
            if (turn(a, b, c) >= 0) continue;  // reflex or flat: not an ear
            bool empty = true;
            for (size_t j = 0; j < m && empty; ++j) {
                int other = _indices[j];
                if (other == prev || other == current || other == next) continue;
                if (insideTriangle(at(vertices, other), a, b, c)) empty = false;
            }
            if (empty) ear = i;
        }
        // A degenerate or self-crossing outline has no clean ear: cut any.
        if (ear == m) ear = 0;
        _triangles.add(_indices[(ear + m - 1) % m]);
        _triangles.add(_indices[ear]);
        _triangles.add(_indices[(ear + 1) % m]);
        _indices.removeAt(ear);
    }
    _triangles.add(_indices[0]);
    _triangles.add(_indices[1]);
    _triangles.add(_indices[2]);
    return _triangles;
}

Vector<Vector<float>*>& Triangulator::decompose(Vector<float>& vertices, Vector<int>& triangles) {
    clearPolygons();
    _pieces.clear();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int corner[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        bool merged = false;
        // A piece holding one of the triangle's edges the other way round
        // takes the third corner if it stays convex.
        for (size_t p = 0; p < _pieces.size() && !merged; ++p) {
            Vector<int>& piece = _pieces[p];
            size_t n = piece.size();
            for (size_t k = 0; k < n && !merged; ++k) {
                int from = piece[k], to = piece[(k + 1) % n];
                for (int e = 0; e < 3; ++e) {
                    if (corner[e] != to || corner[(e + 1) % 3] != from) continue;
                    Vector<int> candidate;
                    for (size_t i = 0; i <= k; ++i) candidate.add(piece[i]);
                    candidate.add(corner[(e + 2) % 3]);
                    for (size_t i = k + 1; i < n; ++i) candidate.add(piece[i]);
                    if (isConvex(vertices, candidate)) {
                        piece = candidate;
                        merged = true;
                    }
                    break;
                }
            }
        }
        if (!merged) {
            Vector<int> piece;
            for (int i = 0; i < 3; ++i) piece.add(corner[i]);
            _pieces.add(piece);
        }
    }
    for (Vector<int>& piece : _pieces) {
        Vector<float>* polygon = new (__FILE__, __LINE__) Vector<float>();
        for (int index : piece) {
            polygon->add(vertices[static_cast<size_t>(index) * 2]);
            polygon->add(vertices[static_cast<size_t>(index) * 2 + 1]);
        }
        _polygons.add(polygon);
    }
    return _polygons;
}

} // namespace spine
