/*
 * Declares the spacing timeline; frames are [time, spacing] rows set through the inherited
 * setFrame.
 */
#pragma once

#include "editor-support/spine/PathConstraintPositionTimeline.h"

namespace spine {

// Keys: time, spacing between the constrained bones.
class PathConstraintSpacingTimeline : public PathConstraintPositionTimeline {
    SPINE_RTTI

public:
    // Frame storage is sized by the position timeline's constructor.
    explicit PathConstraintSpacingTimeline(int frameCount);
    ~PathConstraintSpacingTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

} // namespace spine
