#include "editor-support/spine/PathConstraintPositionTimeline.h"

#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraintPositionTimeline, CurveTimeline)

PathConstraintPositionTimeline::PathConstraintPositionTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

PathConstraintPositionTimeline::~PathConstraintPositionTimeline() = default;

int PathConstraintPositionTimeline::getPropertyId() {
    return (TimelineType_PathConstraintPosition << 24) + _pathConstraintIndex;
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = value;
}

bool PathConstraintPositionTimeline::mixValue(float time, float alpha, MixBlend blend, float setup,
                                              float& current) const {
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            current = setup;
            return true;
        }
        if (blend == MixBlend_First) {
            current += (setup - current) * alpha;
            return true;
        }
        return false;
    }
    float key;
    if (time >= _frames[n - ENTRIES]) {
        key = _frames[n - 1];
    } else {
        float percent;
        size_t frame = findSegment(_frames, ENTRIES, time, percent);
        float previous = _frames[frame - 1];
        key = previous + (_frames[frame + 1] - previous) * percent;
    }
    if (blend == MixBlend_Setup)
        current = setup + (key - setup) * alpha;
    else
        current += (key - current) * alpha;
    return true;
}

void PathConstraintPositionTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                           MixBlend blend, MixDirection) {
    PathConstraint* constraint = skeleton.pathConstraintAt(_pathConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    float position = constraint->getPosition();
    if (mixValue(time, alpha, blend, constraint->getData().getPosition(), position)) constraint->setPosition(position);
}

} // namespace spine
