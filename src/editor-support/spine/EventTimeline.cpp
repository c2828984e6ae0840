/*
 * Holds one owned event per frame, with the frame times in a parallel vector. setFrame hands
 * ownership over and marks the event's holder, and the destructor deletes the events. apply
 * appends the events fired between two times to the caller's list.
 */
#include "editor-support/spine/EventTimeline.h"

#include "editor-support/spine/Event.h"

#include <cfloat>

namespace spine {

SPINE_RTTI_IMPL(EventTimeline, Timeline)

EventTimeline::EventTimeline(int frameCount) {
    size_t count = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(count, 0);
    _events.setSize(count, nullptr);
}

EventTimeline::~EventTimeline() {
    // Deleting a null pointer does nothing, so unset frames need no check.
    for (Event* event : _events) delete event;
}

int EventTimeline::getPropertyId() { return TimelineType_Event << 24; }

bool EventTimeline::setFrame(size_t frameIndex, Event* event) {
    if (frameIndex >= _frames.size() || !event) return false;
    if (_events[frameIndex] == event) {
        _frames[frameIndex] = event->getTime();
        return true;
    }
    // An event with a holder already belongs to some frame; taking it again would delete it twice.
    if (event->_holder) return false;
    delete _events[frameIndex];
    event->_holder = this;
    _events[frameIndex] = event;
    _frames[frameIndex] = event->getTime();
    return true;
}

void EventTimeline::apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                          MixBlend blend, MixDirection direction) {
    if (!events) return;
    size_t n = _frames.size();
    if (n == 0) return;
    // Example: lastTime 0.9 and time 0.1 first fire the keys after 0.9. Then, with lastTime -1,
    // they fire the keys from 0 up to 0.1.
    if (lastTime > time) {
        // Looped: the rest of the animation, then from the start.
        apply(skeleton, lastTime, FLT_MAX, events, alpha, blend, direction);
        lastTime = -1.0f;
    } else if (lastTime >= _frames[n - 1]) {
        return;
    }
    if (!(time >= _frames[0])) return;
    // The first key after lastTime.
    size_t low = 0, high = n;
    // Binary search for the first key strictly after lastTime, so a key exactly at lastTime fired
    // on the previous call and is not repeated.
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (_frames[middle] > lastTime)
            high = middle;
        else
            low = middle + 1;
    }
    for (size_t frame = low; frame < n && time >= _frames[frame]; ++frame)
        if (_events[frame]) events->add(_events[frame]);
}

} // namespace spine
