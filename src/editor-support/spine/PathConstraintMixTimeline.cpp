/*
 * Animates a path constraint's rotate and translate mixes from keyed frames stored as flat [time,
 * rotate, translate] rows. setFrame fills the rows. apply looks the constraint up by index and
 * passes its setup and current mixes to mixKeyedValues together. It writes both mixes back only if
 * that call returns true.
 */
#include "editor-support/spine/PathConstraintMixTimeline.h"

#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraintMixTimeline, CurveTimeline)

PathConstraintMixTimeline::PathConstraintMixTimeline(int frameCount) : CurveTimeline(frameCount) {
    // One row of ENTRIES floats per frame, all zero until setFrame writes them; 4 frames give 12
    // floats.
    _frames.setSize(_frameCount * ENTRIES, 0);
}

PathConstraintMixTimeline::~PathConstraintMixTimeline() = default;

// The timeline type sits in the bits from 24 up and the constraint index below them: index 3 gives
// (TimelineType_PathConstraintMix << 24) + 3.
int PathConstraintMixTimeline::getPropertyId() { return (TimelineType_PathConstraintMix << 24) + _pathConstraintIndex; }

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
    // An index outside [0, frame count) is silently ignored.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = rotateMix;
    _frames[i + 2] = translateMix;
}

void PathConstraintMixTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                      MixBlend blend, MixDirection) {
    PathConstraint* constraint = skeleton.pathConstraintAt(_pathConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    PathConstraintData& data = constraint->getData();
    const float setup[2] = {data.getRotateMix(), data.getTranslateMix()};
    float mixes[2] = {constraint->getRotateMix(), constraint->getTranslateMix()};
    // The mixed values are read back from mixes; on false both mixes on the constraint stay as
    // they were.
    if (!mixKeyedValues(_frames, time, alpha, blend, setup, mixes)) return;
    constraint->setRotateMix(mixes[0]);
    constraint->setTranslateMix(mixes[1]);
}

} // namespace spine
