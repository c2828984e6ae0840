/*
 * Animates a slot's light and dark colours together. setFrame stores one key of eight floats per
 * frame. apply looks up the values keyed at the given time and mixes both of the slot's colours
 * towards them, or back towards the slot data's setup colours when keyedValues reports no key.
 */
#include "editor-support/spine/TwoColorTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/ColorTimeline.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(TwoColorTimeline, CurveTimeline)

TwoColorTimeline::TwoColorTimeline(int frameCount) : CurveTimeline(frameCount) {
    // ENTRIES floats per frame, all zeroed. A timeline of 3 frames holds 24 floats, and frame 2
    // starts at index 16.
    _frames.setSize(_frameCount * ENTRIES, 0);
}

TwoColorTimeline::~TwoColorTimeline() = default;

// The timeline type sits above bit 24 and the slot index below it. Slot 3 gives (TwoColor << 24) +
// 3, so each slot's two-colour timeline has its own id.
int TwoColorTimeline::getPropertyId() { return (TimelineType_TwoColor << 24) + _slotIndex; }

void TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2) {
    // An index out of range is ignored rather than written past the frames.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = r;
    _frames[i + 2] = g;
    _frames[i + 3] = b;
    _frames[i + 4] = a;
    _frames[i + 5] = r2;
    _frames[i + 6] = g2;
    _frames[i + 7] = b2;
}

void TwoColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                             MixDirection) {
    Slot* slot = skeleton.slotAt(_slotIndex);
    // A missing slot or a slot whose bone is inactive keeps both colours unchanged.
    if (!slot || !slot->getBone().isActive()) return;
    Color& light = slot->getColor();
    Color& dark = slot->getDarkColor();
    Color& setupLight = slot->getData().getColor();
    Color& setupDark = slot->getData().getDarkColor();
    float key[7];  // light r, g, b, a, dark r, g, b
    if (keyedValues(_frames, time, key)) {
        ColorTimeline::mixToKey(light, setupLight, key, alpha, blend);
        // The dark colour's r, g, b start at key[4], after the four light components.
        ColorTimeline::mixToKey(dark, setupDark, key + 4, alpha, blend, false);
    } else {
        ColorTimeline::mixToSetup(light, setupLight, alpha, blend);
        ColorTimeline::mixToSetup(dark, setupDark, alpha, blend, false);
    }
}

} // namespace spine
