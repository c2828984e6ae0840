/*
 * Declares the timeline that keys an IK constraint, chosen by its index in the skeleton, with each
 * key stored as ENTRIES consecutive floats in _frames sized by the constructor.
 */
#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, mix, softness, bend direction, compress, stretch.
class IkConstraintTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    // Floats per key; _frames holds frameCount times this many values.
    static constexpr int ENTRIES = 6;

    explicit IkConstraintTimeline(int frameCount);
    ~IkConstraintTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float mix, float softness, int bendDirection, bool compress,
                  bool stretch);

    int getIkConstraintIndex() const { return _ikConstraintIndex; }
    void setIkConstraintIndex(int v) { _ikConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _ikConstraintIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
