#pragma once

#include "editor-support/spine/Timeline.h"

#include <cstddef>

namespace spine {

// A timeline whose keys ease towards the next key along a curve: linear,
// stepped or a cubic Bezier sampled at nine points.
class CurveTimeline : public Timeline {
    SPINE_RTTI

public:
    explicit CurveTimeline(int frameCount);
    ~CurveTimeline() override;

    size_t getFrameCount() const { return _frameCount; }

    // Frame indexes from 0 to getFrameCount() - 2 shape a segment; others
    // are ignored (reads give linear).
    void setLinear(size_t frameIndex);
    void setStepped(size_t frameIndex);
    // Control points (cx1, cy1) and (cx2, cy2) of a curve from (0, 0) to (1, 1).
    void setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    // The eased value of a linear percent through the segment.
    float getCurvePercent(size_t frameIndex, float percent) const;
    // 0 linear, 1 stepped, 2 Bezier.
    float getCurveType(size_t frameIndex) const;

protected:
    static constexpr int BEZIER_SIZE = 19;
    static constexpr float LINEAR = 0, STEPPED = 1, BEZIER = 2;

    // For a time between the first and the last key: the float index of
    // the key after it in frames of `entries` floats, and the eased percent
    // from the key before it.
    size_t findSegment(const Vector<float>& frames, size_t entries, float time, float& percent) const;

    Vector<float> _curves;
    size_t _frameCount;
};

} // namespace spine
