#pragma once

#include "editor-support/spine/TranslateTimeline.h"

namespace spine {

// Keys: time, x, y multiplying the bone's setup scale.
class ScaleTimeline : public TranslateTimeline {
    SPINE_RTTI

public:
    explicit ScaleTimeline(int frameCount);
    ~ScaleTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

} // namespace spine
