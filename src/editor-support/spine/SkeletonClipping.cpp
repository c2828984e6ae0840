#include "editor-support/spine/SkeletonClipping.h"

#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Slot.h"

namespace spine {

SkeletonClipping::SkeletonClipping() = default;
SkeletonClipping::~SkeletonClipping() = default;

size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip) {
    if (_clipAttachment || !clip) return 0;
    size_t n = clip->getWorldVerticesLength();
    if (n < 6) return 0;
    _clippingPolygon.setSize(n, 0);
    clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    // The pieces, and so the vertex counts drawn, depend on where ear
    // clipping starts: always from a counter-clockwise outline.
    makeWinding(_clippingPolygon, false);
    Vector<int>& triangles = _triangulator.triangulate(_clippingPolygon);
    if (triangles.size() == 0) return 0;
    _clipAttachment = clip;
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, triangles);
    for (Vector<float>* polygon : *_clippingPolygons) {
        makeWinding(*polygon, true);
        polygon->add((*polygon)[0]);
        polygon->add((*polygon)[1]);
    }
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

        for (Vector<float>* polygon : polygons) {
            if (polygon->size() < 8) continue;  // under 3 corners (and the closing one): no area
            size_t s = _clippedVertices.size();
            if (!clip(x1, y1, x2, y2, x3, y3, *polygon, _clipOutput)) {
                // Wholly inside this piece: the triangle as it is.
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
            size_t outputLength = _clipOutput.size();
            if (outputLength < 6) continue;
            // Texture coordinates by the barycentric weights of each new point.
            float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
            float denominator = d0 * d2 + d1 * (y1 - y3);
            float d = denominator != 0 ? 1 / denominator : 0;
            size_t count = outputLength / 2;
            _clippedVertices.setSize(s + count * 2, 0);
            _clippedUVs.setSize(s + count * 2, 0);
            for (size_t k = 0; k < outputLength; k += 2, s += 2) {
                float x = _clipOutput[k], y = _clipOutput[k + 1];
                _clippedVertices[s] = x;
                _clippedVertices[s + 1] = y;
                float c0 = x - x3, c1 = y - y3;
                float a = (d0 * c0 + d1 * c1) * d, b = (d4 * c0 + d2 * c1) * d, c = 1 - a - b;
                _clippedUVs[s] = u1 * a + u2 * b + u3 * c;
                _clippedUVs[s + 1] = v1 * a + v2 * b + v3 * c;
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

bool SkeletonClipping::clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>& polygon,
                            Vector<float>& output) {
    Vector<float>* input = &_scratchA;
    Vector<float>* result = &_scratchB;
    input->clear();
    input->add(x1), input->add(y1), input->add(x2), input->add(y2), input->add(x3), input->add(y3);
    input->add(x1), input->add(y1);
    bool clipped = false;
    output.clear();
    size_t edges = polygon.size() >= 4 ? polygon.size() / 2 - 1 : 0;
    for (size_t e = 0; e < edges; ++e) {
        float ex1 = polygon[e * 2], ey1 = polygon[e * 2 + 1], ex2 = polygon[e * 2 + 2], ey2 = polygon[e * 2 + 3];
        // Inside is right of the clockwise edge, or on it.
        auto inside = [&](float x, float y) { return (ex2 - ex1) * (y - ey1) - (ey2 - ey1) * (x - ex1) <= 0; };
        auto intersect = [&](float ax, float ay, float bx, float by) {
            float dx = bx - ax, dy = by - ay;
            float s = dx * (ey2 - ey1) - dy * (ex2 - ex1);
            if (MathUtil::abs(s) > 0.000001f) {
                float t = ((ex1 - ax) * (ey2 - ey1) - (ey1 - ay) * (ex2 - ex1)) / s;
                result->add(ax + dx * t);
                result->add(ay + dy * t);
            } else {
                result->add(ex1);
                result->add(ey1);
            }
        };
        result->clear();
        size_t n = input->size();
        for (size_t i = 0; i + 2 < n; i += 2) {
            float ax = (*input)[i], ay = (*input)[i + 1], bx = (*input)[i + 2], by = (*input)[i + 3];
            bool aIn = inside(ax, ay), bIn = inside(bx, by);
            if (aIn && bIn) {
                result->add(bx);
                result->add(by);
                continue;
            }
            if (aIn) {
                intersect(ax, ay, bx, by);
            } else if (bIn) {
                intersect(ax, ay, bx, by);
                result->add(bx);
                result->add(by);
            }
            clipped = true;
        }
        if (result->size() == 0) return true;  // wholly outside: nothing
        result->add((*result)[0]);
        result->add((*result)[1]);
        Vector<float>* swap = input;
        input = result;
        result = swap;
    }
    if (!clipped) return false;
    size_t n = input->size() >= 2 ? input->size() - 2 : 0;
    for (size_t i = 0; i < n; ++i) output.add((*input)[i]);
    return true;
}

void SkeletonClipping::makeWinding(Vector<float>& polygon, bool clockwise) {
    size_t n = polygon.size() / 2 * 2;
    if (n < 6) return;
    // Twice the signed area: positive when counter-clockwise (y up).
    float area = polygon[n - 2] * polygon[1] - polygon[0] * polygon[n - 1];
    for (size_t i = 0; i + 3 < n; i += 2) area += polygon[i] * polygon[i + 3] - polygon[i + 2] * polygon[i + 1];
    if (area == 0 || (clockwise ? area < 0 : area > 0)) return;
    for (size_t i = 0, last = n - 2; i < n / 2; i += 2) {
        size_t other = last - i;
        float x = polygon[i], y = polygon[i + 1];
        polygon[i] = polygon[other];
        polygon[i + 1] = polygon[other + 1];
        polygon[other] = x;
        polygon[other + 1] = y;
    }
}

} // namespace spine
