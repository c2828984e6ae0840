/*
 * Stores the easing of each segment in _curves as BEZIER_SIZE floats: a type marker, then for
 * Bezier nine sampled (x, y) points. setCurve samples the curve once, and getCurvePercent
 * interpolates linearly through those samples. findSegment combines a key search with this easing
 * for subclasses that read their own frames.
 */
#include "editor-support/spine/CurveTimeline.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(CurveTimeline, Timeline)

CurveTimeline::CurveTimeline(int frameCount) : _frameCount(frameCount > 0 ? static_cast<size_t>(frameCount) : 0) {
    // There is one segment between each pair of keys, so zero or one key needs no curve storage.
    if (_frameCount > 1) _curves.setSize((_frameCount - 1) * BEZIER_SIZE, 0);
}

CurveTimeline::~CurveTimeline() = default;

void CurveTimeline::setLinear(size_t frameIndex) {
    if (frameIndex + 1 < _frameCount) _curves[frameIndex * BEZIER_SIZE] = LINEAR;
}

void CurveTimeline::setStepped(size_t frameIndex) {
    if (frameIndex + 1 < _frameCount) _curves[frameIndex * BEZIER_SIZE] = STEPPED;
}

void CurveTimeline::setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2) {
    if (frameIndex + 1 >= _frameCount) return;
    size_t i = frameIndex * BEZIER_SIZE;
    _curves[i++] = BEZIER;
    // B(t) = 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 (1, 1), sampled at t = 0.1 .. 0.9.
    for (int k = 1; k <= 9; ++k) {
        // At t = 0.5 the weights are 0.375, 0.375 and 0.125, so cx1 = cx2 = 0 gives x = 0.125.
        double t = k / 10.0, u = 1 - t;
        double w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        _curves[i++] = static_cast<float>(w1 * cx1 + w2 * cx2 + w3);
        _curves[i++] = static_cast<float>(w1 * cy1 + w2 * cy2 + w3);
    }
}

float CurveTimeline::getCurvePercent(size_t frameIndex, float percent) const {
    percent = clamp(percent, 0.0f, 1.0f);
    if (frameIndex + 1 >= _frameCount) return percent;
    size_t i = frameIndex * BEZIER_SIZE;
    float type = _curves[i];
    if (type == LINEAR) return percent;
    if (type == STEPPED) return 0;
    ++i;
    float prevX = 0, prevY = 0;
    // Walks the nine samples between the implied end points (0, 0) and (1, 1). It interpolates
    // inside the first sample span whose x reaches percent.
    for (size_t end = i + BEZIER_SIZE - 1; i < end; i += 2) {
        float x = _curves[i], y = _curves[i + 1];
        if (x >= percent) {
            if (x == prevX) return y;
            return prevY + (y - prevY) * (percent - prevX) / (x - prevX);
        }
        prevX = x;
        prevY = y;
    }
    // Past the last sample the curve runs to (1, 1); when that sample's x is already 1, its y is
    // returned so nothing divides by zero.
    if (prevX >= 1) return prevY;
    return prevY + (1 - prevY) * (percent - prevX) / (1 - prevX);
}

float CurveTimeline::getCurveType(size_t frameIndex) const {
    if (frameIndex + 1 >= _frameCount) return LINEAR;
    return _curves[frameIndex * BEZIER_SIZE];
}

size_t CurveTimeline::findSegment(const Vector<float>& frames, size_t entries, float time, float& percent) const {
    size_t frame = Animation::search(frames, time, entries);
    float frameTime = frames[frame], prevTime = frames[frame - entries];
    // Time must lie strictly between the first and last key, so that frame - entries is valid.
    // Example: keys at 1 and 3 with time 2 give linear 0.5 before easing.
    float linear = (time - prevTime) / (frameTime - prevTime);
    if (!(linear >= 0)) linear = 0;  // unsorted keys or NaN
    percent = getCurvePercent(frame / entries - 1, linear);
    return frame;
}

} // namespace spine
