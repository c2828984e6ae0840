#include "editor-support/spine/ColorTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(ColorTimeline, CurveTimeline)

ColorTimeline::ColorTimeline(int frameCount) : CurveTimeline(frameCount) { _frames.setSize(_frameCount * ENTRIES, 0); }

ColorTimeline::~ColorTimeline() = default;

int ColorTimeline::getPropertyId() { return (TimelineType_Color << 24) + _slotIndex; }

void ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = r;
    _frames[i + 2] = g;
    _frames[i + 3] = b;
    _frames[i + 4] = a;
}

void ColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    Slot* slot = skeleton.slotAt(_slotIndex);
    if (!slot || !slot->getBone().isActive()) return;
    Color& color = slot->getColor();
    Color& setup = slot->getData().getColor();
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup)
            color.set(setup);
        else if (blend == MixBlend_First)
            color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                      (setup.a - color.a) * alpha);
        return;
    }
    float r, g, b, a;
    if (time >= _frames[n - ENTRIES]) {
        size_t i = n - ENTRIES;
        r = _frames[i + 1], g = _frames[i + 2], b = _frames[i + 3], a = _frames[i + 4];
    } else {
        float percent;
        size_t frame = findSegment(_frames, ENTRIES, time, percent);
        size_t prev = frame - ENTRIES;
        r = _frames[prev + 1] + (_frames[frame + 1] - _frames[prev + 1]) * percent;
        g = _frames[prev + 2] + (_frames[frame + 2] - _frames[prev + 2]) * percent;
        b = _frames[prev + 3] + (_frames[frame + 3] - _frames[prev + 3]) * percent;
        a = _frames[prev + 4] + (_frames[frame + 4] - _frames[prev + 4]) * percent;
    }
    if (alpha == 1) {
        color.set(r, g, b, a);
        return;
    }
    if (blend == MixBlend_Setup) color.set(setup);
    color.add((r - color.r) * alpha, (g - color.g) * alpha, (b - color.b) * alpha, (a - color.a) * alpha);
}

} // namespace spine
