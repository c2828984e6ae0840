#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

// Keys: time, degrees added to the bone's setup rotation.
class RotateTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    static constexpr int ENTRIES = 2;

    explicit RotateTimeline(int frameCount);
    ~RotateTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, float degrees);

    int getBoneIndex() const { return _boneIndex; }
    void setBoneIndex(int v) { _boneIndex = v; }
    Vector<float>& getFrames() { return _frames; }

    // The key value at time relative to setup, folded between keys; false
    // before the first key.
    bool valueAt(float time, float& degrees) const;

private:
    int _boneIndex = 0;
    Vector<float> _frames;
};

} // namespace spine
