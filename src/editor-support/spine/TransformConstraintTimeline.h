/*
 * Declares the timeline that keys a transform constraint's four mixes; the constraint it targets
 * is chosen by index into the skeleton, 0 by default.
 */
#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, rotate, translate, scale and shear mixes.
class TransformConstraintTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    // Floats per frame, matching setFrame's time plus four mixes; the frame array holds frameCount
    // times this many.
    static constexpr int ENTRIES = 5;

    explicit TransformConstraintTimeline(int frameCount);
    ~TransformConstraintTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(size_t frameIndex, float time, float rotateMix, float translateMix, float scaleMix, float shearMix);

    int getTransformConstraintIndex() const { return _transformConstraintIndex; }
    void setTransformConstraintIndex(int v) { _transformConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _transformConstraintIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
