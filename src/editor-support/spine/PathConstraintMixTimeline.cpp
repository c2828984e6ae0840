#include "editor-support/spine/PathConstraintMixTimeline.h"

#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraintMixTimeline, CurveTimeline)

PathConstraintMixTimeline::PathConstraintMixTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

PathConstraintMixTimeline::~PathConstraintMixTimeline() = default;

int PathConstraintMixTimeline::getPropertyId() { return (TimelineType_PathConstraintMix << 24) + _pathConstraintIndex; }

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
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
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            constraint->setRotateMix(data.getRotateMix());
            constraint->setTranslateMix(data.getTranslateMix());
        } else if (blend == MixBlend_First) {
            constraint->setRotateMix(constraint->getRotateMix() + (data.getRotateMix() - constraint->getRotateMix()) * alpha);
            constraint->setTranslateMix(constraint->getTranslateMix() +
                                        (data.getTranslateMix() - constraint->getTranslateMix()) * alpha);
        }
        return;
    }
    float rotate, translate;
    if (time >= _frames[n - ENTRIES]) {
        rotate = _frames[n - 2];
        translate = _frames[n - 1];
    } else {
        float percent;
        size_t frame = findSegment(_frames, ENTRIES, time, percent);
        rotate = _frames[frame - 2] + (_frames[frame + 1] - _frames[frame - 2]) * percent;
        translate = _frames[frame - 1] + (_frames[frame + 2] - _frames[frame - 1]) * percent;
    }
    if (blend == MixBlend_Setup) {
        constraint->setRotateMix(data.getRotateMix() + (rotate - data.getRotateMix()) * alpha);
        constraint->setTranslateMix(data.getTranslateMix() + (translate - data.getTranslateMix()) * alpha);
    } else {
        constraint->setRotateMix(constraint->getRotateMix() + (rotate - constraint->getRotateMix()) * alpha);
        constraint->setTranslateMix(constraint->getTranslateMix() + (translate - constraint->getTranslateMix()) * alpha);
    }
}

} // namespace spine
