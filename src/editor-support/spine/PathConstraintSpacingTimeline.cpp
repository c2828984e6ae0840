/*
 * Animates a path constraint's spacing using the position timeline's rows, index and setFrame. It
 * replaces only the property id and the value that apply reads and writes.
 */
#include "editor-support/spine/PathConstraintSpacingTimeline.h"

#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

// Registered with the position timeline as its base, so instanceOf that class's rtti also holds
// for spacing timelines; isExactly tells them apart.
SPINE_RTTI_IMPL(PathConstraintSpacingTimeline, PathConstraintPositionTimeline)

PathConstraintSpacingTimeline::PathConstraintSpacingTimeline(int frameCount)
    : PathConstraintPositionTimeline(frameCount) {}

PathConstraintSpacingTimeline::~PathConstraintSpacingTimeline() = default;

int PathConstraintSpacingTimeline::getPropertyId() {
    // A distinct type keeps this id apart from a position timeline on the same constraint.
    return (TimelineType_PathConstraintSpacing << 24) + _pathConstraintIndex;
}

void PathConstraintSpacingTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                          MixBlend blend, MixDirection) {
    PathConstraint* constraint = skeleton.pathConstraintAt(_pathConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    const float setup[1] = {constraint->getData().getSpacing()};
    float spacing[1] = {constraint->getSpacing()};
    // As for position, the constraint is written only when mixKeyedValues returns true.
    if (mixKeyedValues(_frames, time, alpha, blend, setup, spacing)) constraint->setSpacing(spacing[0]);
}

} // namespace spine
