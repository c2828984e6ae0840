#include "editor-support/spine/Triangulator.h"

namespace spine {

namespace {
struct Point {
    float x, y;
};

Point at(const Vector<float>& vertices, int index) {
    return Point{vertices[static_cast<size_t>(index) * 2], vertices[static_cast<size_t>(index) * 2 + 1]};
}

// Cross product of (b - a) and (c - b): positive for a left turn (y up).
float turn(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x); }

// p is inside the triangle, or on its edges, whose winding has the sign of
// orientation.
bool insideTriangle(Point p, Point a, Point b, Point c, float orientation) {
    return turn(a, b, p) * orientation >= 0 && turn(b, c, p) * orientation >= 0 && turn(c, a, p) * orientation >= 0;
}

// 1 for a clockwise turn (y up) or none, -1 for a counter-clockwise one.
// Pieces compare windings with exactly this test, collinear corners
// counting as clockwise.
int winding(Point a, Point b, Point c) {
    float px = b.x - a.x, py = b.y - a.y;
    return c.x * py - c.y * px + px * a.y - a.x * py >= 0 ? 1 : -1;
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
    // Ears are the corners that turn the polygon's own way.
    float area = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t j = (i + 1) % count;
        area += vertices[i * 2] * vertices[j * 2 + 1] - vertices[j * 2] * vertices[i * 2 + 1];
    }
    float orientation = area < 0 ? -1.0f : 1.0f;
    _indices.clear();
    for (size_t i = 0; i < count; ++i) _indices.add(static_cast<int>(i));
    while (_indices.size() > 3) {
        size_t m = _indices.size();
        size_t ear = m;
        for (size_t i = 0; i < m && ear == m; ++i) {
            int prev = _indices[(i + m - 1) % m], current = _indices[i], next = _indices[(i + 1) % m];
            Point a = at(vertices, prev), b = at(vertices, current), c = at(vertices, next);
            if (turn(a, b, c) * orientation <= 0) continue;  // reflex or flat: not an ear
            bool empty = true;
            for (size_t j = 0; j < m && empty; ++j) {
                int other = _indices[j];
                if (other == prev || other == current || other == next) continue;
                if (insideTriangle(at(vertices, other), a, b, c, orientation)) empty = false;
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
    // The last ear starts at its third corner, which lets it join a fan
    // based there.
    _triangles.add(_indices[2]);
    _triangles.add(_indices[0]);
    _triangles.add(_indices[1]);
    return _triangles;
}

Vector<Vector<float>*>& Triangulator::decompose(Vector<float>& vertices, Vector<int>& triangles) {
    clearPolygons();
    _pieces.clear();
    _windings.clear();
    int count = static_cast<int>(vertices.size() / 2);
    auto named = [count](int index) { return index >= 0 && index < count; };

    // Fans: consecutive triangles sharing their first corner grow one piece
    // while both corners the new vertex makes turn the piece's way.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int first = triangles[t], second = triangles[t + 1], third = triangles[t + 2];
        if (!named(first) || !named(second) || !named(third)) continue;
        Point added = at(vertices, third);
        size_t last = _pieces.size();
        if (last > 0 && _pieces[last - 1][0] == first) {
            Vector<int>& piece = _pieces[last - 1];
            size_t n = piece.size();
            int pieceWinding = _windings[last - 1];
            if (winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), added) == pieceWinding &&
                winding(added, at(vertices, piece[0]), at(vertices, piece[1])) == pieceWinding) {
                piece.add(third);
                continue;
            }
        }
        Vector<int> piece;
        piece.add(first);
        piece.add(second);
        piece.add(third);
        _pieces.add(piece);
        _windings.add(winding(at(vertices, first), at(vertices, second), added));
    }

    // A piece takes a lone triangle that starts at its first corner and
    // continues from its last one, under the same winding rule; each merge
    // restarts the search.
    for (size_t i = 0; i < _pieces.size(); ++i) {
        if (_pieces[i].size() == 0) continue;
        size_t other = 0;
        while (other < _pieces.size()) {
            Vector<int>& piece = _pieces[i];
            Vector<int>& triangle = _pieces[other];
            size_t n = piece.size();
            if (other == i || triangle.size() != 3 || triangle[0] != piece[0] || triangle[1] != piece[n - 1]) {
                ++other;
                continue;
            }
            int third = triangle[2];
            Point added = at(vertices, third);
            if (winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), added) == _windings[i] &&
                winding(added, at(vertices, piece[0]), at(vertices, piece[1])) == _windings[i]) {
                triangle.clear();
                piece.add(third);
                other = 0;
            } else {
                ++other;
            }
        }
    }

    for (Vector<int>& piece : _pieces) {
        if (piece.size() == 0) continue;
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
