/*
 * Applies a slot's keyed colour. apply finds the slot and skips it when it is missing or its bone
 * is inactive. It then reads the r, g, b, a keyed at the time through keyedValues. It mixes them
 * in with mixToKey, or with mixToSetup before the first key. Both static mixes take a keyedAlpha
 * flag, so a colour without alpha keeps its own.
 */
#include "editor-support/spine/ColorTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(ColorTimeline, CurveTimeline)

ColorTimeline::ColorTimeline(int frameCount) : CurveTimeline(frameCount) { _frames.setSize(_frameCount * ENTRIES, 0); }

ColorTimeline::~ColorTimeline() = default;

// The property kind sits in the high bits and the slot index in the low ones: for slot 3, (5 <<
// 24) + 3 = 83886083.
int ColorTimeline::getPropertyId() { return (TimelineType_Color << 24) + _slotIndex; }

void ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a) {
    // An index outside the frame count is ignored. Each frame takes ENTRIES floats, so frame 2
    // starts at float 10.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = r;
    _frames[i + 2] = g;
    _frames[i + 3] = b;
    _frames[i + 4] = a;
}

void ColorTimeline::mixToSetup(Color& color, const Color& setup, float alpha, MixBlend blend, bool keyedAlpha) {
    // MixBlend_Replace and MixBlend_Add leave the colour as it is before the first key.
    if (blend == MixBlend_Setup)
        color.set(setup.r, setup.g, setup.b, keyedAlpha ? setup.a : color.a);
    else if (blend == MixBlend_First)
        color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                  keyedAlpha ? (setup.a - color.a) * alpha : 0);
}

void ColorTimeline::mixToKey(Color& color, const Color& setup, const float* key, float alpha, MixBlend blend,
                             bool keyedAlpha) {
    // At full alpha the key replaces the colour whatever the blend.
    if (alpha == 1) {
        color.set(key[0], key[1], key[2], keyedAlpha ? key[3] : color.a);
        return;
    }
    if (blend == MixBlend_Setup) color.set(setup.r, setup.g, setup.b, keyedAlpha ? setup.a : color.a);
    // Example: r 0.2, key 0.6 and alpha 0.5 give 0.2 + 0.4 * 0.5 = 0.4. Through add, the result is
    // clamped.
    color.add((key[0] - color.r) * alpha, (key[1] - color.g) * alpha, (key[2] - color.b) * alpha,
              keyedAlpha ? (key[3] - color.a) * alpha : 0);
}

void ColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    Slot* slot = skeleton.slotAt(_slotIndex);
    if (!slot || !slot->getBone().isActive()) return;
    float key[4];
    if (keyedValues(_frames, time, key))
        mixToKey(slot->getColor(), slot->getData().getColor(), key, alpha, blend);
    else
        mixToSetup(slot->getColor(), slot->getData().getColor(), alpha, blend);
}

} // namespace spine
