#include "editor-support/spine/TwoColorTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(TwoColorTimeline, CurveTimeline)

TwoColorTimeline::TwoColorTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

TwoColorTimeline::~TwoColorTimeline() = default;

int TwoColorTimeline::getPropertyId() { return (TimelineType_TwoColor << 24) + _slotIndex; }

void TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2) {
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
    if (!slot || !slot->getBone().isActive()) return;
    Color& light = slot->getColor();
    Color& dark = slot->getDarkColor();
    Color& setupLight = slot->getData().getColor();
    Color& setupDark = slot->getData().getDarkColor();
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            light.set(setupLight);
            dark.set(setupDark.r, setupDark.g, setupDark.b, dark.a);
        } else if (blend == MixBlend_First) {
            light.add((setupLight.r - light.r) * alpha, (setupLight.g - light.g) * alpha,
                      (setupLight.b - light.b) * alpha, (setupLight.a - light.a) * alpha);
            dark.add((setupDark.r - dark.r) * alpha, (setupDark.g - dark.g) * alpha, (setupDark.b - dark.b) * alpha,
                     0);
        }
        return;
    }
    float v[7];
    if (time >= _frames[n - ENTRIES]) {
        for (int k = 0; k < 7; ++k) v[k] = _frames[n - ENTRIES + 1 + k];
    } else {
        float percent;
        size_t frame = findSegment(_frames, ENTRIES, time, percent);
        size_t prev = frame - ENTRIES;
        for (int k = 0; k < 7; ++k) v[k] = _frames[prev + 1 + k] + (_frames[frame + 1 + k] - _frames[prev + 1 + k]) * percent;
    }
    if (alpha == 1) {
        light.set(v[0], v[1], v[2], v[3]);
        dark.set(v[4], v[5], v[6], dark.a);
        return;
    }
    if (blend == MixBlend_Setup) {
        light.set(setupLight);
        dark.set(setupDark.r, setupDark.g, setupDark.b, dark.a);
    }
    light.add((v[0] - light.r) * alpha, (v[1] - light.g) * alpha, (v[2] - light.b) * alpha, (v[3] - light.a) * alpha);
    dark.add((v[4] - dark.r) * alpha, (v[5] - dark.g) * alpha, (v[6] - dark.b) * alpha, 0);
}

} // namespace spine
