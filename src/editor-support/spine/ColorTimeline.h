#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

class Color;

// Keys: time, r, g, b, a of the slot's colour.
class ColorTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    static constexpr int ENTRIES = 5;

    explicit ColorTimeline(int frameCount);
    ~ColorTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float r, float g, float b, float a);

    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

    // The mixes of one slot colour, shared with TwoColorTimeline's light and
    // dark colours. With keyedAlpha false the colour keeps its own alpha (a
    // dark colour has none) and key holds only r, g, b.
    // Before the first key: back towards setup as the blend says.
    static void mixToSetup(Color& color, const Color& setup, float alpha, MixBlend blend, bool keyedAlpha = true);
    // To the key values at time: set at alpha 1, else eased from the current
    // colour (from setup with MixBlend_Setup).
    static void mixToKey(Color& color, const Color& setup, const float* key, float alpha, MixBlend blend,
                         bool keyedAlpha = true);

private:
    int _slotIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
