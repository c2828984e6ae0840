#include "editor-support/spine/Triangulator.h"

#include <algorithm>
#include <functional>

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
// Equal to the sign of cross() on paper, but rounded in this form: with a
// repeated point cross() gives exactly 0 where this does not, and that
// decides whether a piece takes an edge of length zero.
int winding(Point a, Point b, Point c) {
    const double px = b.x - a.x, py = b.y - a.y;
    return c.x * py - c.y * px + px * a.y - a.x * py >= 0 ? 1 : -1;
}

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
    // Twice the signed area: positive when counter-clockwise. The closing
    // term comes first: for an outline without area the order of the sum
    // decides its sign, and so whether it is reversed.
    auto term = [&polygon](size_t i, size_t j) {
        return static_cast<double>(polygon[i * 2]) * polygon[j * 2 + 1] -
               static_cast<double>(polygon[j * 2]) * polygon[i * 2 + 1];
    };
    double area = term(count - 1, 0);
    for (size_t i = 0; i + 1 < count; ++i) area += term(i, i + 1);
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
    const int count = static_cast<int>(vertices.size() / 2);
    if (count < 3) return _triangles;
    _previous.setSize(count, 0);
    _next.setSize(count, 0);
    _reflex.setSize(count, false);
    _cut.setSize(count, false);
    _blocker.setSize(count, -1);
    _firstBlocked.setSize(count, -1);
    _blockedLinks.clear();
    _candidates.clear();
    for (int v = 0; v < count; ++v) {
        _previous[v] = (v + count - 1) % count;
        _next[v] = (v + 1) % count;
        _cut[v] = false;
        _blocker[v] = -1;
        _firstBlocked[v] = -1;
    }
    auto turnsCounterClockwise = [&](int v) {
        return cross(at(vertices, _previous[v]), at(vertices, v), at(vertices, _next[v])) > 0;
    };
    int reflexCount = 0;
    for (int v = 0; v < count; ++v) {
        _reflex[v] = turnsCounterClockwise(v);
        reflexCount += _reflex[v] ? 1 : 0;
    }
    _reflexGrid.reset(vertices, static_cast<size_t>(reflexCount));
    for (int v = 0; v < count; ++v) {
        if (_reflex[v]) {
            _reflexGrid.add(v);
        } else {
            _candidates.add(v);  // in increasing order: already a heap
        }
    }
    // Filed at the first cut without an ear: proper outlines never need it.
    _convex.clear();
    bool convexFiled = false;
    // The corner must be tested (again) before it can be passed over.
    auto makeCandidate = [&](int v) {
        _blocker[v] = -1;
        _candidates.add(v);
        std::push_heap(_candidates.begin(), _candidates.end(), std::greater<int>());
    };
    auto setReflex = [&](int v, bool reflex) {
        if (reflex == _reflex[v]) return;
        _reflex[v] = reflex;
        if (reflex) {
            _reflexGrid.add(v);
            return;
        }
        if (convexFiled && !_cut[v]) {
            _convex.add(v);
            std::push_heap(_convex.begin(), _convex.end());
        }
        // The corners it blocked may be ears now.
        _reflexGrid.remove(v);
        for (int link = _firstBlocked[v]; link >= 0; link = _blockedLinks[link].next) {
            const int blocked = _blockedLinks[link].vertex;
            if (_blocker[blocked] == v && !_cut[blocked]) makeCandidate(blocked);
        }
        _firstBlocked[v] = -1;
    };
    // A reflex vertex, other than its own three, that the corner's triangle
    // holds; -1 when there is none and the corner is an ear. A triangle
    // with area holds only points in the cells it crosses; one without area
    // holds every point of its line, so all are looked at.
    auto blockerOf = [&](int v) {
        const int previous = _previous[v], next = _next[v];
        const Point a = at(vertices, previous), b = at(vertices, v), c = at(vertices, next);
        auto held = [&](int q) {
            return q != previous && q != v && q != next && holds(a, b, c, at(vertices, q));
        };
        if (cross(a, b, c) == 0) return _reflexGrid.findAnywhere(held);
        return _reflexGrid.findInTriangle(a.x, a.y, b.x, b.y, c.x, c.y, held);
    };

    // Positions follow the vertex indexes: the remaining ones keep their
    // order, and position 0 is the lowest (`first`). The first ear is the
    // lowest convex corner that tests clean. A convex corner is a candidate
    // until a test finds a reflex vertex in it; it stays passed over while
    // that vertex stays reflex and its own neighbours stay.
    int first = 0;
    for (int remaining = count; remaining > 3; --remaining) {
        int ear = -1;
        while (ear < 0 && _candidates.size() > 0) {
            std::pop_heap(_candidates.begin(), _candidates.end(), std::greater<int>());
            const int v = _candidates[_candidates.size() - 1];
            _candidates.removeAt(_candidates.size() - 1);
            if (_cut[v] || _reflex[v] || _blocker[v] >= 0) continue;
            const int blocker = blockerOf(v);
            if (blocker < 0) {
                ear = v;
            } else {
                _blocker[v] = blocker;
                _blockedLinks.add(BlockedLink{v, _firstBlocked[blocker]});
                _firstBlocked[blocker] = static_cast<int>(_blockedLinks.size() - 1);
            }
        }
        if (ear < 0) {
            // No clean ear (a degenerate or self-crossing outline): the last
            // convex corner, that is the highest one, or the first corner
            // when none is convex. Entries cut off or reflex since they
            // were filed are dropped on the way.
            if (!convexFiled) {
                // Highest first: already a heap.
                for (int v = _previous[first], p = 0; p < remaining; ++p, v = _previous[v]) {
                    if (!_reflex[v]) _convex.add(v);
                }
                convexFiled = true;
            }
            while (_convex.size() > 0 && (_cut[_convex[0]] || _reflex[_convex[0]])) {
                std::pop_heap(_convex.begin(), _convex.end());
                _convex.removeAt(_convex.size() - 1);
            }
            ear = _convex.size() > 0 ? _convex[0] : first;
        }
        const int previous = _previous[ear], next = _next[ear];
        _triangles.add(previous);
        _triangles.add(ear);
        _triangles.add(next);
        if (ear == first) first = next;
        _next[previous] = next;
        _previous[next] = previous;
        _cut[ear] = true;
        // A vertex cut off no longer blocks anything.
        setReflex(ear, false);
        // Only the two neighbours' corners changed.
        for (int neighbour : {previous, next}) {
            setReflex(neighbour, turnsCounterClockwise(neighbour));
            if (_reflex[neighbour]) {
                _blocker[neighbour] = -1;
            } else {
                makeCandidate(neighbour);
            }
        }
    }
    // The last three start at their third, which lets them join a fan based there.
    _triangles.add(_next[_next[first]]);
    _triangles.add(first);
    _triangles.add(_next[first]);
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
    // the search goes on from the second piece. The triangles are looked up
    // by their first two indexes, in piece order: only those can be taken.
    _loneTriangles.clear();
    for (size_t i = 0; i < _pieceCount; ++i) {
        const Vector<int>& piece = *_pieces[i];
        if (piece.size() == 3) _loneTriangles.add(LoneTriangle{piece[0], piece[1], i});
    }
    std::sort(_loneTriangles.begin(), _loneTriangles.end());
    for (size_t i = 0; i < _pieceCount; ++i) {
        Vector<int>& piece = *_pieces[i];
        size_t n = piece.size();
        if (n == 0) continue;
        int firstIndex = piece[0], lastIndex = piece[n - 1];
        int closing = winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), at(vertices, piece[0]));
        const size_t from = static_cast<size_t>(
            std::lower_bound(_loneTriangles.begin(), _loneTriangles.end(), LoneTriangle{firstIndex, lastIndex, 0}) -
            _loneTriangles.begin());
        const size_t to = static_cast<size_t>(std::lower_bound(_loneTriangles.begin() + from, _loneTriangles.end(),
                                                               LoneTriangle{firstIndex, lastIndex + 1, 0}) -
                                              _loneTriangles.begin());
        for (size_t k = from; k < to;) {
            const size_t other = _loneTriangles[k++].piece;
            Vector<int>& triangle = *_pieces[other];
            // Taken by now, or grown: no longer a lone triangle.
            if (other == i || triangle.size() != 3) continue;
            int third = triangle[2];
            Point added = at(vertices, third);
            n = piece.size();
            if (winding(at(vertices, piece[n - 2]), at(vertices, piece[n - 1]), added) == closing &&
                winding(added, at(vertices, piece[0]), at(vertices, piece[1])) == closing) {
                piece.add(third);
                triangle.clear();
                // Again from the second piece on.
                k = _loneTriangles[from].piece == 0 ? from + 1 : from;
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
