/*
 * Animates a bone's rotation from [time, degrees] rows, the degrees being relative to setup.
 * valueAt turns a time into a keyed offset. apply then blends setup plus that offset into the bone
 * according to MixBlend, or eases back toward setup before the first key.
 */
#include "editor-support/spine/RotateTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(RotateTimeline, CurveTimeline)

RotateTimeline::RotateTimeline(int frameCount) : CurveTimeline(frameCount) {
    // Two floats per frame, zero until setFrame.
    _frames.setSize(_frameCount * ENTRIES, 0);
}

RotateTimeline::~RotateTimeline() = default;

int RotateTimeline::getPropertyId() { return (TimelineType_Rotate << 24) + _boneIndex; }

void RotateTimeline::setFrame(int frameIndex, float time, float degrees) {
    // Out-of-range frame indexes write nothing.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = degrees;
}

bool RotateTimeline::valueAt(float time, float& degrees) const {
    size_t n = _frames.size();
    // No frames, a time before the first key, or a NaN time all report no value.
    if (n == 0 || !(time >= _frames[0])) return false;
    if (time >= _frames[n - ENTRIES]) {
        degrees = _frames[n - 1];  // used as stored from the last key on
        return true;
    }
    float percent;
    // frame indexes the time of the key after time, so frame - 1 holds the previous key's degrees
    // and frame + 1 the next key's; percent is how far time lies between them.
    size_t frame = findSegment(_frames, ENTRIES, time, percent);
    float previous = _frames[frame - 1];
    // The difference is folded before scaling: keys at 10 and 50 with percent 0.25 give 10 + 40 *
    // 0.25 = 20.
    degrees = previous + MathUtil::wrap360(_frames[frame + 1] - previous) * percent;
    degrees = MathUtil::wrap360(degrees);
    return true;
}

void RotateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    Bone* bone = skeleton.boneAt(_boneIndex);
    if (!bone || !bone->isActive() || _frames.size() == 0) return;
    float setup = bone->getData().getRotation();
    float r;
    if (!valueAt(time, r)) {
        // Before the first key only Setup and First move the bone; Replace and Add leave it.
        if (blend == MixBlend_Setup)
            bone->setRotation(setup);
        else if (blend == MixBlend_First)
            bone->setRotation(bone->getRotation() + MathUtil::wrap360(setup - bone->getRotation()) * alpha);
        return;
    }
    switch (blend) {
    case MixBlend_Setup:
        // Setup 90, offset 30 and alpha 0.5 give 105.
        bone->setRotation(setup + r * alpha);
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        // Moves from the current rotation toward setup plus offset by alpha of the folded
        // difference.
        bone->setRotation(bone->getRotation() + MathUtil::wrap360(setup + r - bone->getRotation()) * alpha);
        break;
    case MixBlend_Add:
        // Setup is not included, so the offset stacks on the current rotation.
        bone->setRotation(bone->getRotation() + r * alpha);
        break;
    }
}

} // namespace spine
