/*
 * Animates a bone's scale with [time, x, y] rows, each key a factor of the setup scale. apply
 * multiplies keys by setup and writes them straight at full alpha. Otherwise each axis is blended
 * through mixScale, which mixes magnitudes and picks the sign by mix direction. Before any key,
 * mixToSetup decides the result.
 */
#include "editor-support/spine/ScaleTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

// Registered under TranslateTimeline, so instanceOf that rtti also holds for scale timelines.
SPINE_RTTI_IMPL(ScaleTimeline, TranslateTimeline)

namespace {
// One axis of a partial scale mix. Magnitudes mix; mixing out keeps the
// sign of the value mixed from, mixing in takes the key's sign.
float mixScale(float current, float setup, float key, float alpha, MixBlend blend, MixDirection direction) {
    // The value mixed from, chosen by blend.
    float from;
    if (direction == MixDirection_Out) {
        switch (blend) {
        case MixBlend_Setup:
            from = setup;
            // Setup -2, key 3, alpha 0.5: the key takes the sign of -2, giving -2 + (-3 + 2) * 0.5
            // = -2.5.
            return from + (MathUtil::abs(key) * MathUtil::sign(from) - from) * alpha;
        case MixBlend_First:
        case MixBlend_Replace:
            from = current;
            return from + (MathUtil::abs(key) * MathUtil::sign(from) - from) * alpha;
        case MixBlend_Add:
            // Adds to the current value alpha of the key, signed like the current value, minus
            // setup.
            return current + (MathUtil::abs(key) * MathUtil::sign(current) - setup) * alpha;
        }
        // Reached only for a blend value outside the four cases; the value stays as it is.
        return current;
    }
    switch (blend) {
    case MixBlend_Setup:
        // Setup -2, key 3, alpha 0.5: from is 2, giving 2 + (3 - 2) * 0.5 = 2.5.
        from = MathUtil::abs(setup) * MathUtil::sign(key);
        return from + (key - from) * alpha;
    case MixBlend_First:
    case MixBlend_Replace:
        from = MathUtil::abs(current) * MathUtil::sign(key);
        return from + (key - from) * alpha;
    case MixBlend_Add:
        from = MathUtil::sign(key);
        // The current magnitude takes the key's sign and gains alpha of the key's excess over the
        // setup magnitude.
        return MathUtil::abs(current) * from + (key - MathUtil::abs(setup) * from) * alpha;
    }
    return current;
}
} // namespace

ScaleTimeline::ScaleTimeline(int frameCount) : TranslateTimeline(frameCount) {}

ScaleTimeline::~ScaleTimeline() = default;

// A distinct type keeps the scale and translate ids apart for the same bone.
int ScaleTimeline::getPropertyId() { return (TimelineType_Scale << 24) + _boneIndex; }

void ScaleTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection direction) {
    Bone* bone = skeleton.boneAt(_boneIndex);
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float key[2];
    // When keyedValues gives nothing, mixToSetup computes both axes, and the bone is written only
    // if it returns true.
    if (!keyedValues(_frames, time, key)) {
        float scaleX = bone->getScaleX(), scaleY = bone->getScaleY();
        if (mixToSetup(alpha, blend, data.getScaleX(), data.getScaleY(), scaleX, scaleY)) {
            bone->setScaleX(scaleX);
            bone->setScaleY(scaleY);
        }
        return;
    }
    // Keys are factors: key 2 on setup scale 1.5 gives 3.
    float x = key[0] * data.getScaleX(), y = key[1] * data.getScaleY();
    // At full alpha the direction is ignored and the signs come from the key.
    if (alpha == 1) {
        if (blend == MixBlend_Add) {
            // Setup 1, keyed value 3 and current 2 give 2 + 3 - 1 = 4.
            bone->setScaleX(bone->getScaleX() + x - data.getScaleX());
            bone->setScaleY(bone->getScaleY() + y - data.getScaleY());
        } else {
            bone->setScaleX(x);
            bone->setScaleY(y);
        }
        return;
    }
    // Partial alpha goes through mixScale for each axis separately.
    bone->setScaleX(mixScale(bone->getScaleX(), data.getScaleX(), x, alpha, blend, direction));
    bone->setScaleY(mixScale(bone->getScaleY(), data.getScaleY(), y, alpha, blend, direction));
}

} // namespace spine
