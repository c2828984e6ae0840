#pragma once

#include "editor-support/spine/Enums.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Event;
class Skeleton;
class Timeline;

// Named timelines; owns them.
class Animation : public SpineObject {
public:
    Animation(const String& name, Vector<Timeline*>& timelines, float duration);
    ~Animation() override;

    // Poses the skeleton at time; with loop, times wrap at the duration.
    // Events fired in (lastTime, time] are appended to events when given.
    void apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
               MixBlend blend, MixDirection direction);

    bool hasTimeline(int id) const;
    const String& getName() const { return _name; }
    Vector<Timeline*>& getTimelines() { return _timelines; }
    float getDuration() const { return _duration; }
    void setDuration(float v) { _duration = v; }

    // Index of the first entry (stepping by step floats) whose value is
    // greater than target, in frames of step floats starting at frame 1.
    // Needs at least two frames and values[0] <= target < the last frame.
    static size_t search(const Vector<float>& values, float target, size_t step);

private:
    const String _name;
    Vector<Timeline*> _timelines;
    float _duration;
};

} // namespace spine
