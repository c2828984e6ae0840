/*
 * Stores a mix duration for each from/to pair of animations, matched by name. getMix falls back to
 * the default mix when it finds no pair. release deletes the object once its reference count drops
 * to zero or below.
 */
#include "editor-support/spine/AnimationStateData.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

AnimationStateData::AnimationStateData(SkeletonData* skeletonData) : _skeletonData(skeletonData) {}

AnimationStateData::~AnimationStateData() = default;

void AnimationStateData::release(AnimationStateData* data) {
    if (!data) return;
    // A data that reference was never called on has a count of 0, so a single release takes it to
    // -1 and deletes it.
    if (--data->_refCount <= 0) delete data;
}

void AnimationStateData::setMix(const String& fromName, const String& toName, float duration) {
    if (!_skeletonData) return;
    // An unknown name makes findAnimation's result null, and the pointer overload then ignores the
    // call.
    setMix(_skeletonData->findAnimation(fromName), _skeletonData->findAnimation(toName), duration);
}

void AnimationStateData::setMix(Animation* from, Animation* to, float duration) {
    if (!from || !to) return;
    // Pairs match by both names, so setting an existing pair overwrites its duration instead of
    // adding a second entry.
    for (Pair& pair : _pairs) {
        if (pair.from == from->getName() && pair.to == to->getName()) {
            pair.duration = duration;
            return;
        }
    }
    _pairs.add(Pair{from->getName(), to->getName(), duration});
}

float AnimationStateData::getMix(Animation* from, Animation* to) {
    if (!from || !to) return _defaultMix;
    for (Pair& pair : _pairs)
        if (pair.from == from->getName() && pair.to == to->getName()) return pair.duration;
    return _defaultMix;
}

} // namespace spine
