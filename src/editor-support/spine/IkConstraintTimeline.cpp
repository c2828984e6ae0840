/*
 * Animates an IK constraint's mix, softness, bend direction, compress and stretch from keys packed
 * six floats each into _frames. apply() finds the constraint by index and interpolates mix and
 * softness between the keys around time, taking the discrete values from the earlier key. It then
 * blends them into the constraint's current or setup values by alpha, according to blend and
 * direction.
 */
#include "editor-support/spine/IkConstraintTimeline.h"

#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(IkConstraintTimeline, CurveTimeline)

namespace {
// Offsets within a key; the key's time sits at offset 0.
enum { MIX = 1, SOFTNESS, BEND, COMPRESS, STRETCH };
} // namespace

IkConstraintTimeline::IkConstraintTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

IkConstraintTimeline::~IkConstraintTimeline() = default;

// The type sits in the bits from 24 up with the constraint index added below, so indexes under
// 2^24 give distinct ids.
int IkConstraintTimeline::getPropertyId() { return (TimelineType_IkConstraint << 24) + _ikConstraintIndex; }

void IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch) {
    // Out-of-range indexes are ignored; flags are stored as 1 or 0 and the bend direction as a
    // float.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + MIX] = mix;
    _frames[i + SOFTNESS] = softness;
    _frames[i + BEND] = static_cast<float>(bendDirection);
    _frames[i + COMPRESS] = compress ? 1.0f : 0.0f;
    _frames[i + STRETCH] = stretch ? 1.0f : 0.0f;
}

void IkConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                                 MixDirection direction) {
    IkConstraint* constraint = skeleton.ikConstraintAt(_ikConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    IkConstraintData& data = constraint->getData();
    size_t n = _frames.size();
    // Before the first key, and also for a NaN time since the comparison is negated, setup
    // blending restores the data values. First blending moves toward them by alpha, and other
    // blends leave the constraint alone.
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            constraint->setMix(data.getMix());
            constraint->setSoftness(data.getSoftness());
        } else if (blend == MixBlend_First) {
            constraint->setMix(constraint->getMix() + (data.getMix() - constraint->getMix()) * alpha);
            constraint->setSoftness(constraint->getSoftness() + (data.getSoftness() - constraint->getSoftness()) * alpha);
        } else {
            return;
        }
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
        return;
    }
    float mix, softness;
    size_t key;  // the key whose bend, compress and stretch hold
    // At or past the last key, that key's values hold. Otherwise mix and softness are interpolated
    // from the earlier key toward frame by the percent findSegment returns.
    if (time >= _frames[n - ENTRIES]) {
        key = n - ENTRIES;
        mix = _frames[key + MIX];
        softness = _frames[key + SOFTNESS];
    } else {
        float percent;
        size_t frame = findSegment(_frames, ENTRIES, time, percent);
        key = frame - ENTRIES;
        mix = _frames[key + MIX] + (_frames[frame + MIX] - _frames[key + MIX]) * percent;
        softness = _frames[key + SOFTNESS] + (_frames[frame + SOFTNESS] - _frames[key + SOFTNESS]) * percent;
    }
    // Example: data mix 1, a keyed mix of 0.5 and alpha 0.5 give 0.75 here. Bend, compress and
    // stretch are never blended: mixing in sets them from the key, and mixing out resets them to
    // the data under setup blending and leaves them alone otherwise.
    if (blend == MixBlend_Setup) {
        constraint->setMix(data.getMix() + (mix - data.getMix()) * alpha);
        constraint->setSoftness(data.getSoftness() + (softness - data.getSoftness()) * alpha);
        if (direction == MixDirection_Out) {
            constraint->setBendDirection(data.getBendDirection());
            constraint->setCompress(data.getCompress());
            constraint->setStretch(data.getStretch());
            return;
        }
    } else {
        constraint->setMix(constraint->getMix() + (mix - constraint->getMix()) * alpha);
        constraint->setSoftness(constraint->getSoftness() + (softness - constraint->getSoftness()) * alpha);
        if (direction == MixDirection_Out) return;
    }
    constraint->setBendDirection(static_cast<int>(_frames[key + BEND]));
    constraint->setCompress(_frames[key + COMPRESS] != 0);
    constraint->setStretch(_frames[key + STRETCH] != 0);
}

} // namespace spine
