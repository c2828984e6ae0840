#include "editor-support/spine/SkeletonClipping.h"

#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Slot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spine {

namespace {
// Lines closer to parallel than this cross at the edge's start.
constexpr double kParallel = 0.000001;
// Clipped triangles index their vertices in 16 bits: polygons that would
// go past that are left out rather than wrapped onto other vertices.
constexpr size_t kMaxClippedVertices = 65536;
} // namespace

SkeletonClipping::SkeletonClipping() = default;
SkeletonClipping::~SkeletonClipping() = default;

size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip) {
    if (_clipAttachment || !clip) return 0;
    // Clipping is on even without pieces: then nothing up to the end slot shows.
    _clipAttachment = clip;
    size_t n = clip->getWorldVerticesLength() / 2 * 2;
    if (n < 6) n = 0;
    _clippingPolygon.setSize(n, 0);
    if (n > 0) clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    // The pieces depend on the outline alone: one that has not moved since
    // the last clip (its bone stood still) has them already.
    if (_outlineCut && _clippingPolygon.size() == _outline.size() &&
        (n == 0 || std::memcmp(_clippingPolygon.buffer(), _outline.buffer(), n * sizeof(float)) == 0)) {
        _clippingPolygons = &_triangulator.getPolygons();
        return _clippingPolygons->size();
    }
    _outline.clearAndAddAll(_clippingPolygon);
    // Ears are cut from a clockwise outline: where the cuts start decides
    // the pieces, and so the vertices drawn.
    Triangulator::makeClockwise(_clippingPolygon);
    Vector<int>& triangles = _triangulator.triangulate(_clippingPolygon);
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, triangles);
    for (Vector<float>* polygon : *_clippingPolygons) {
        // Only a piece without area (a straight ear) is not clockwise already.
        Triangulator::makeClockwise(*polygon);
        polygon->add((*polygon)[0]);
        polygon->add((*polygon)[1]);
    }
    _outlineCut = true;
    return _clippingPolygons->size();
}

void SkeletonClipping::clipEnd(Slot& slot) {
    if (_clipAttachment && _clipAttachment->getEndSlot() == &slot.getData()) clipEnd();
}

void SkeletonClipping::clipEnd() {
    if (!_clipAttachment) return;
    _clipAttachment = nullptr;
    _clippingPolygons = nullptr;
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    _clippingPolygon.clear();
}

void SkeletonClipping::clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs) {
    // Only indexes that name a vertex of both arrays.
    size_t records = MathUtil::min(vertices.size(), uvs.size()) / 2;
    size_t length = triangles.size() - triangles.size() % 3;
    for (size_t i = 0; i < length; ++i)
        if (triangles[i] >= records) return;
    clipTriangles(vertices.buffer(), triangles.buffer(), length, uvs.buffer(), 2);
}

void SkeletonClipping::clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs,
                                     size_t stride) {
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    if (!_clippingPolygons || !vertices || !triangles || !uvs) return;
    Vector<Vector<float>*>& polygons = *_clippingPolygons;
    size_t index = 0;
    for (size_t i = 0; i + 2 < trianglesLength; i += 3) {
        size_t v = triangles[i] * stride;
        float x1 = vertices[v], y1 = vertices[v + 1], u1 = uvs[v], v1 = uvs[v + 1];
        v = triangles[i + 1] * stride;
        float x2 = vertices[v], y2 = vertices[v + 1], u2 = uvs[v], v2 = uvs[v + 1];
        v = triangles[i + 2] * stride;
        float x3 = vertices[v], y3 = vertices[v + 1], u3 = uvs[v], v3 = uvs[v + 1];
        const double triangle[6] = {x1, y1, x2, y2, x3, y3};

        for (Vector<float>* polygon : polygons) {
            if (polygon->size() < 8) continue;  // under 3 corners (and the closing one): no area
            Overlap overlap = clip(triangle, *polygon);
            if (overlap == Overlap::None) continue;
            size_t s = _clippedVertices.size();
            if (overlap == Overlap::Whole) {
                // Wholly inside this piece: the triangle as it is, and no other piece.
                if (index + 3 > kMaxClippedVertices) return;
                _clippedVertices.setSize(s + 6, 0);
                _clippedUVs.setSize(s + 6, 0);
                float* cv = _clippedVertices.buffer() + s;
                float* cu = _clippedUVs.buffer() + s;
                cv[0] = x1, cv[1] = y1, cv[2] = x2, cv[3] = y2, cv[4] = x3, cv[5] = y3;
                cu[0] = u1, cu[1] = v1, cu[2] = u2, cu[3] = v2, cu[4] = u3, cu[5] = v3;
                for (size_t k = 0; k < 3; ++k) _clippedTriangles.add(static_cast<unsigned short>(index + k));
                index += 3;
                break;
            }
            size_t count = _working.size() / 2;
            if (count < 3) continue;
            if (index + count > kMaxClippedVertices) return;
            // Texture coordinates by the barycentric weights of each new
            // point; a triangle without area gives its third point's.
            double d0 = static_cast<double>(y2) - y3, d1 = static_cast<double>(x3) - x2;
            double d2 = static_cast<double>(x1) - x3, d4 = static_cast<double>(y3) - y1;
            double denominator = d0 * d2 + d1 * (static_cast<double>(y1) - y3);
            double d = denominator != 0 ? 1 / denominator : 0;
            _clippedVertices.setSize(s + count * 2, 0);
            _clippedUVs.setSize(s + count * 2, 0);
            for (size_t k = 0; k < count; ++k, s += 2) {
                double x = _working[k * 2], y = _working[k * 2 + 1];
                _clippedVertices[s] = static_cast<float>(x);
                _clippedVertices[s + 1] = static_cast<float>(y);
                double c0 = x - x3, c1 = y - y3;
                double a = (d0 * c0 + d1 * c1) * d, b = (d4 * c0 + d2 * c1) * d, c = 1 - a - b;
                _clippedUVs[s] = static_cast<float>(u1 * a + u2 * b + u3 * c);
                _clippedUVs[s + 1] = static_cast<float>(v1 * a + v2 * b + v3 * c);
            }
            for (size_t k = 1; k + 1 < count; ++k) {
                _clippedTriangles.add(static_cast<unsigned short>(index));
                _clippedTriangles.add(static_cast<unsigned short>(index + k));
                _clippedTriangles.add(static_cast<unsigned short>(index + k + 1));
            }
            index += count;
        }
    }
}

SkeletonClipping::Overlap SkeletonClipping::clip(const double* triangle, const Vector<float>& piece) {
    _working.clear();
    for (size_t i = 0; i < 6; ++i) _working.add(triangle[i]);
    bool anyOutside = false;
    size_t edges = piece.size() / 2 - 1;
    for (size_t e = 0; e < edges; ++e) {
        double ex1 = piece[e * 2], ey1 = piece[e * 2 + 1], ex2 = piece[e * 2 + 2], ey2 = piece[e * 2 + 3];
        double edgeX = ex2 - ex1, edgeY = ey2 - ey1;
        // Inside is strictly right of the clockwise edge: a point on its
        // line is outside. Measured from the edge's end: from its start,
        // points within rounding of the line can fall on the other side.
        size_t count = _working.size() / 2;
        _inside.setSize(count, false);
        bool passOutside = false;
        for (size_t i = 0; i < count; ++i) {
            _inside[i] = (ex1 - ex2) * (_working[i * 2 + 1] - ey2) - (ey1 - ey2) * (_working[i * 2] - ex2) > 0;
            passOutside = passOutside || !_inside[i];
        }
        if (!passOutside) {
            // Every point kept: the list starts at its old second point.
            std::rotate(_working.begin(), _working.begin() + 2, _working.end());
            continue;
        }
        anyOutside = true;
        // The crossing of the line a-b with the edge's line, placed on the edge.
        auto addCrossing = [&](double ax, double ay, double bx, double by) {
            double sx = bx - ax, sy = by - ay;
            double denominator = sx * edgeY - sy * edgeX;
            if (std::fabs(denominator) <= kParallel) {
                _next.add(ex1);
                _next.add(ey1);
                return;
            }
            double u = (sx * (ay - ey1) - sy * (ax - ex1)) / denominator;
            _next.add(ex1 + u * edgeX);
            _next.add(ey1 + u * edgeY);
        };
        _next.clear();
        // Pairs (first, second) ... (last, first): a pass that keeps every
        // point starts at the old second one.
        for (size_t i = 0; i < count; ++i) {
            size_t j = (i + 1) % count;
            double ax = _working[i * 2], ay = _working[i * 2 + 1], bx = _working[j * 2], by = _working[j * 2 + 1];
            if (_inside[i] && _inside[j]) {
                _next.add(bx);
                _next.add(by);
            } else if (_inside[i]) {
                addCrossing(ax, ay, bx, by);
            } else if (_inside[j]) {
                addCrossing(ax, ay, bx, by);
                _next.add(bx);
                _next.add(by);
            }
        }
        if (_next.size() == 0) return Overlap::None;
        _working.swap(_next);
    }
    return anyOutside ? Overlap::Part : Overlap::Whole;
}

} // namespace spine
