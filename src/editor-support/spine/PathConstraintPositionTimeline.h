/*
 * Declares a keyed timeline for a path constraint's position; it is also the base of the spacing
 * timeline, which reuses its rows and index.
 */
#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

class PathConstraint;

// Keys: time, position along the path.
class PathConstraintPositionTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    // Floats per frame row: time, then value.
    static constexpr int ENTRIES = 2;

    explicit PathConstraintPositionTimeline(int frameCount);
    ~PathConstraintPositionTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    // An out-of-range frameIndex writes nothing.
    void setFrame(int frameIndex, float time, float value);

    int getPathConstraintIndex() const { return _pathConstraintIndex; }
    void setPathConstraintIndex(int v) { _pathConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

protected:
    // Protected so the spacing subclass can read the index and rows directly.
    int _pathConstraintIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
