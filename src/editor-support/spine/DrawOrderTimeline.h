/*
 * Declares a timeline with one draw order per key. Frame times and orders are parallel vectors of
 * equal length, and the frame count is their size.
 */
#pragma once

#include "editor-support/spine/Timeline.h"

#include <cstddef>

namespace spine {

// Keys: time, draw order as setup slot indexes (empty: the setup order).
class DrawOrderTimeline : public Timeline {
    SPINE_RTTI

public:
    explicit DrawOrderTimeline(int frameCount);
    ~DrawOrderTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    // An index at or past the frame count is ignored.
    void setFrame(size_t frameIndex, float time, Vector<int>& drawOrder);

    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<int>>& getDrawOrders() { return _drawOrders; }
    size_t getFrameCount() const { return _frames.size(); }

private:
    Vector<float> _frames;
    Vector<Vector<int>> _drawOrders;
};

} // namespace spine
