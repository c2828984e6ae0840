/*
 * Animates a transform constraint's four mix values. Frames are stored flat, ENTRIES floats each,
 * and apply blends the keyed values at a given time into the constraint found by index, using the
 * data's mixes as the setup pose.
 */
#include "editor-support/spine/TransformConstraintTimeline.h"

#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/TransformConstraint.h"
#include "editor-support/spine/TransformConstraintData.h"

namespace spine {

SPINE_RTTI_IMPL(TransformConstraintTimeline, CurveTimeline)

TransformConstraintTimeline::TransformConstraintTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

TransformConstraintTimeline::~TransformConstraintTimeline() = default;

int TransformConstraintTimeline::getPropertyId() {
    // The type sits in the bits from 24 up and the index in the low bits; the two don't overlap
    // while the index stays below 2^24.
    return (TimelineType_TransformConstraint << 24) + _transformConstraintIndex;
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
    // An out-of-range frame is ignored silently; a valid one such as frame 2 fills floats 10 to
    // 14.
    if (frameIndex >= _frameCount) return;
    size_t i = frameIndex * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = rotateMix;
    _frames[i + 2] = translateMix;
    _frames[i + 3] = scaleMix;
    _frames[i + 4] = shearMix;
}

void TransformConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                        MixBlend blend, MixDirection) {
    TransformConstraint* constraint = skeleton.transformConstraintAt(_transformConstraintIndex);
    // A missing or inactive constraint is left as it is.
    if (!constraint || !constraint->isActive()) return;
    TransformConstraintData& data = constraint->getData();
    const float setup[4] = {data.getRotateMix(), data.getTranslateMix(), data.getScaleMix(), data.getShearMix()};
    float mixes[4] = {constraint->getRotateMix(), constraint->getTranslateMix(), constraint->getScaleMix(),
                      constraint->getShearMix()};
    // On false the constraint keeps its current mixes untouched.
    if (!mixKeyedValues(_frames, time, alpha, blend, setup, mixes)) return;
    constraint->setRotateMix(mixes[0]);
    constraint->setTranslateMix(mixes[1]);
    constraint->setScaleMix(mixes[2]);
    constraint->setShearMix(mixes[3]);
}

} // namespace spine
