/*
 * Declares the keyed timeline for a path constraint's rotate and translate mixes, addressed by the
 * constraint's index in the skeleton.
 */
#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, rotate mix, translate mix.
class PathConstraintMixTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    // Floats per frame row; row k starts at k * ENTRIES.
    static constexpr int ENTRIES = 3;

    explicit PathConstraintMixTimeline(int frameCount);
    ~PathConstraintMixTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float rotateMix, float translateMix);

    int getPathConstraintIndex() const { return _pathConstraintIndex; }
    void setPathConstraintIndex(int v) { _pathConstraintIndex = v; }
    // Mutable access to the rows, without setFrame's index check.
    Vector<float>& getFrames() { return _frames; }

private:
    // Index passed to Skeleton::pathConstraintAt; zero until set.
    int _pathConstraintIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
