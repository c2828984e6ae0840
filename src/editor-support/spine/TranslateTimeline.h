#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, x, y added to the bone's setup position.
class TranslateTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    static constexpr int ENTRIES = 3;

    explicit TranslateTimeline(int frameCount);
    ~TranslateTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float x, float y);

    int getBoneIndex() const { return _boneIndex; }
    void setBoneIndex(int v) { _boneIndex = v; }
    Vector<float>& getFrames() { return _frames; }

protected:
    // Mixes the keyed offset from the setup pair into the current pair (x, y):
    // the bone's position or shear. False when the blend leaves it as it is.
    bool mixOffset(float time, float alpha, MixBlend blend, float setupX, float setupY, float& x, float& y) const;
    // Before the first key: the current pair back towards the setup pair;
    // false when the blend leaves it as it is.
    static bool mixToSetup(float alpha, MixBlend blend, float setupX, float setupY, float& x, float& y);

    int _boneIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
