#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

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

private:
    int _slotIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
