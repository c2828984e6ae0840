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
    return (TimelineType_TransformConstraint << 24) + _transformConstraintIndex;
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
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
    if (!constraint || !constraint->isActive()) return;
    TransformConstraintData& data = constraint->getData();
    float setup[4] = {data.getRotateMix(), data.getTranslateMix(), data.getScaleMix(), data.getShearMix()};
    float current[4] = {constraint->getRotateMix(), constraint->getTranslateMix(), constraint->getScaleMix(),
                        constraint->getShearMix()};
    float result[4];
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            for (int k = 0; k < 4; ++k) result[k] = setup[k];
        } else if (blend == MixBlend_First) {
            for (int k = 0; k < 4; ++k) result[k] = current[k] + (setup[k] - current[k]) * alpha;
        } else {
            return;
        }
    } else {
        float key[4];
        if (time >= _frames[n - ENTRIES]) {
            for (int k = 0; k < 4; ++k) key[k] = _frames[n - ENTRIES + 1 + k];
        } else {
            float percent;
            size_t frame = findSegment(_frames, ENTRIES, time, percent);
            for (int k = 0; k < 4; ++k) {
                float previous = _frames[frame - ENTRIES + 1 + k];
                key[k] = previous + (_frames[frame + 1 + k] - previous) * percent;
            }
        }
        for (int k = 0; k < 4; ++k) {
            float from = blend == MixBlend_Setup ? setup[k] : current[k];
            result[k] = from + (key[k] - from) * alpha;
        }
    }
    constraint->setRotateMix(result[0]);
    constraint->setTranslateMix(result[1]);
    constraint->setScaleMix(result[2]);
    constraint->setShearMix(result[3]);
}

} // namespace spine
