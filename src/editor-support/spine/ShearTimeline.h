#pragma once

#include "editor-support/spine/TranslateTimeline.h"

namespace spine {

// Keys: time, x, y added to the bone's setup shear.
class ShearTimeline : public TranslateTimeline {
    SPINE_RTTI

public:
    explicit ShearTimeline(int frameCount);
    ~ShearTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

} // namespace spine
