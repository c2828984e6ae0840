/*
 * Animates where along its path a path constraint sits, from [time, position] rows. apply fetches
 * the constraint by index and skips it when it is missing or inactive. It passes the setup
 * position and the current one to mixKeyedValues. The result is written back only when that call
 * returns true.
 */
#include "editor-support/spine/PathConstraintPositionTimeline.h"

#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraintPositionTimeline, CurveTimeline)

PathConstraintPositionTimeline::PathConstraintPositionTimeline(int frameCount) : CurveTimeline(frameCount) {
    // Two floats per frame, zeroed until setFrame writes them.
    _frames.setSize(_frameCount * ENTRIES, 0);
}

PathConstraintPositionTimeline::~PathConstraintPositionTimeline() = default;

int PathConstraintPositionTimeline::getPropertyId() {
    // Same id layout as the other timelines: type above bit 24, constraint index below.
    return (TimelineType_PathConstraintPosition << 24) + _pathConstraintIndex;
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    // Out-of-range frame indexes write nothing.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = value;
}

void PathConstraintPositionTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                           MixBlend blend, MixDirection) {
    PathConstraint* constraint = skeleton.pathConstraintAt(_pathConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    const float setup[1] = {constraint->getData().getPosition()};
    float position[1] = {constraint->getPosition()};
    // The mixed value is read back from position; false leaves the constraint untouched.
    if (mixKeyedValues(_frames, time, alpha, blend, setup, position)) constraint->setPosition(position[0]);
}

} // namespace spine
