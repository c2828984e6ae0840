#pragma once

#include "editor-support/spine/Timeline.h"

#include <cstddef>

namespace spine {

// Keys: time, event. Owns its events.
class EventTimeline : public Timeline {
    SPINE_RTTI

public:
    explicit EventTimeline(int frameCount);
    ~EventTimeline() override;

    // Appends the events with lastTime < time(e) <= time; a lastTime after
    // time means the animation looped.
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    // The frame takes the event (and its ownership) at the event's time,
    // freeing the event it held; the frame's own event renews its time.
    // False, with nothing changed, for a frame past the count, a null
    // event or one that a frame (of any timeline) already holds: no event
    // is ever held twice.
    bool setFrame(size_t frameIndex, Event* event);

    // A copy of the key times.
    Vector<float> getFrames() { return _frames; }
    Vector<Event*>& getEvents() { return _events; }
    size_t getFrameCount() const { return _frames.size(); }

private:
    Vector<float> _frames;
    Vector<Event*> _events;
};

} // namespace spine
