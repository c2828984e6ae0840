/*
 * Animates a bone's position as an offset from its setup x and y. apply reads the bone's current
 * position, mixOffset blends the keyed offset into it by alpha and blend mode, and the result is
 * written back only when a change was made.
 */
#include "editor-support/spine/TranslateTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(TranslateTimeline, CurveTimeline)

TranslateTimeline::TranslateTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

TranslateTimeline::~TranslateTimeline() = default;

int TranslateTimeline::getPropertyId() { return (TimelineType_Translate << 24) + _boneIndex; }

void TranslateTimeline::setFrame(int frameIndex, float time, float x, float y) {
    // Checked before the cast, since a negative index would wrap to a huge size_t.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = x;
    _frames[i + 2] = y;
}

bool TranslateTimeline::mixToSetup(float alpha, MixBlend blend, float setupX, float setupY, float& x, float& y) {
    if (blend == MixBlend_Setup) {
        x = setupX;
        y = setupY;
        return true;
    }
    if (blend == MixBlend_First) {
        // Moves alpha of the way back: x = 10, setupX = 0 and alpha = 0.25 give 7.5.
        x += (setupX - x) * alpha;
        y += (setupY - y) * alpha;
        return true;
    }
    // Any other blend leaves the pair unchanged.
    return false;
}

bool TranslateTimeline::mixOffset(float time, float alpha, MixBlend blend, float setupX, float setupY, float& x,
                                  float& y) const {
    float key[2];
    if (!keyedValues(_frames, time, key)) return mixToSetup(alpha, blend, setupX, setupY, x, y);
    switch (blend) {
    case MixBlend_Setup:
        x = setupX + key[0] * alpha;
        y = setupY + key[1] * alpha;
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        // Moves towards setup plus key: setupX = 5, key 2, x = 3 and alpha = 0.5 give 3 + (7 - 3)
        // * 0.5 = 5.
        x += (setupX + key[0] - x) * alpha;
        y += (setupY + key[1] - y) * alpha;
        break;
    case MixBlend_Add:
        // Add builds on the current value and ignores the setup one.
        x += key[0] * alpha;
        y += key[1] * alpha;
        break;
    }
    return true;
}

void TranslateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                              MixDirection) {
    Bone* bone = skeleton.boneAt(_boneIndex);
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float x = bone->getX(), y = bone->getY();
    if (mixOffset(time, alpha, blend, data.getX(), data.getY(), x, y)) {
        bone->setX(x);
        bone->setY(y);
    }
}

} // namespace spine
