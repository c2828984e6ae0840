/*
 * Holds an animation's timelines and poses a skeleton by applying each of them in turn; also
 * provides the binary search that timelines use to find the key frame for a time.
 */
#include "editor-support/spine/Animation.h"

#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Timeline.h"

namespace spine {

Animation::Animation(const String& name, Vector<Timeline*>& timelines, float duration)
    : _name(name), _timelines(timelines), _duration(duration) {}

Animation::~Animation() {
    for (Timeline* timeline : _timelines) delete timeline;
}

// Asked live: scripts may retarget a timeline after loading.
bool Animation::hasTimeline(int id) const {
    for (Timeline* timeline : _timelines)
        if (timeline->getPropertyId() == id) return true;
    return false;
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
                      MixBlend blend, MixDirection direction) {
    // Wrapping is skipped for a zero duration; a lastTime of 0 or below is left as is.
    if (loop && _duration != 0) {
        time = MathUtil::fmod(time, _duration);
        if (lastTime > 0) lastTime = MathUtil::fmod(lastTime, _duration);
    }
    for (Timeline* timeline : _timelines) timeline->apply(skeleton, lastTime, time, events, alpha, blend, direction);
}

// Example with step 2 and values {0,a,1,b,2,c,3,d}, target 1.5: count 4, low 1, high 3; middle 2
// reads 2 > 1.5 so high 2; middle 1 reads 1 so low 2; returns 4.
size_t Animation::search(const Vector<float>& values, float target, size_t step) {
    size_t count = values.size() / step;
    if (count < 2) return step;  // callers hold at least two frames here
    size_t low = 1, high = count - 1;
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (values[middle * step] > target)
            high = middle;
        else
            low = middle + 1;
    }
    return low * step;
}

} // namespace spine
