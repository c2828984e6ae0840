#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Animation;
class SkeletonData;

// Mix durations between pairs of animations, by name and in order.
class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData* skeletonData);
    ~AnimationStateData() override;

    SkeletonData* getSkeletonData() { return _skeletonData; }
    float getDefaultMix() const { return _defaultMix; }
    void setDefaultMix(float v) { _defaultMix = v; }

    // Names the skeleton data lacks are ignored.
    void setMix(const String& fromName, const String& toName, float duration);
    void setMix(Animation* from, Animation* to, float duration);
    // The pair's duration, else the default mix.
    float getMix(Animation* from, Animation* to);

    // The states that use the data count their references: the last one
    // to let go (release) deletes it, so data one state hands to another
    // outlives the state that made it.
    int getRefCount() const { return _refCount; }
    void reference() { ++_refCount; }
    static void release(AnimationStateData* data);

private:
    struct Pair {
        String from;
        String to;
        float duration;
    };

    SkeletonData* _skeletonData;
    float _defaultMix = 0;
    Vector<Pair> _pairs;
    int _refCount = 0;
};

} // namespace spine
