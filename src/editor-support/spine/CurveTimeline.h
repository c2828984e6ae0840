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

    // The N values keyed at time, from frames of N + 1 floats (time first),
    // eased between keys and held from the last key on; false before the
    // first key.
    template <size_t N>
    bool keyedValues(const Vector<float>& frames, float time, float (&values)[N]) const {
        constexpr size_t entries = N + 1;
        size_t n = frames.size();
        if (n == 0 || !(time >= frames[0])) return false;
        if (time >= frames[n - entries]) {
            for (size_t k = 0; k < N; ++k) values[k] = frames[n - N + k];
            return true;
        }
        float percent;
        size_t frame = findSegment(frames, entries, time, percent);
        for (size_t k = 0; k < N; ++k) {
            float previous = frames[frame - N + k];
            values[k] = previous + (frames[frame + 1 + k] - previous) * percent;
        }
        return true;
    }

    // Mixes the N keyed values into current: from setup with MixBlend_Setup,
    // else from current. Before the first key current goes back towards
    // setup; false when the blend leaves it as it is.
    template <size_t N>
    bool mixKeyedValues(const Vector<float>& frames, float time, float alpha, MixBlend blend, const float (&setup)[N],
                        float (&current)[N]) const {
        float key[N];
        if (keyedValues(frames, time, key)) {
            for (size_t k = 0; k < N; ++k) {
                float from = blend == MixBlend_Setup ? setup[k] : current[k];
                current[k] = from + (key[k] - from) * alpha;
            }
            return true;
        }
        if (blend == MixBlend_Setup) {
            for (size_t k = 0; k < N; ++k) current[k] = setup[k];
            return true;
        }
        if (blend == MixBlend_First) {
            for (size_t k = 0; k < N; ++k) current[k] += (setup[k] - current[k]) * alpha;
            return true;
        }
        return false;
    }

    Vector<float> _curves;
    size_t _frameCount;
};

} // namespace spine
