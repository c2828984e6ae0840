#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, light r, g, b, a and dark r, g, b of the slot (tint black).
class TwoColorTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    static constexpr int ENTRIES = 8;

    explicit TwoColorTimeline(int frameCount);
    ~TwoColorTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2, float b2);

    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _slotIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
