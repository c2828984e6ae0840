/*
 * Holds the playback state of one animation on one track of an AnimationState, which as a friend
 * reads and writes the private fields directly. Entries form a queue through _next and a mixing
 * chain through _mixingFrom and _mixingTo. The animation time comes from track time, animation
 * start and end, and loop. Events reach at most one listener: a function pointer or an object,
 * each setter clearing the other.
 */
#pragma once

#include "editor-support/spine/Enums.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Animation;
class AnimationState;
class Event;
class TrackEntry;

// Values start at 0 and follow declaration order.
enum EventType {
    EventType_Start = 0,
    EventType_Interrupt,
    EventType_End,
    EventType_Complete,
    EventType_Dispose,
    EventType_Event
};

// Told of a track entry's start, interrupt, end, complete, dispose and
// user events; event is set only for EventType_Event.
typedef void (*AnimationStateListener)(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

// An interface for listeners that need their own state, used in place of the function pointer.
class AnimationStateListenerObject {
public:
    virtual ~AnimationStateListenerObject() = default;
    virtual void callback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) = 0;
};

// One animation playing, queued or mixing out on a track. Entries belong to
// their state, which frees each right after its dispose event.
class TrackEntry : public SpineObject, public HasRendererObject {
public:
    TrackEntry();
    ~TrackEntry() override;

    int getTrackIndex() const { return _trackIndex; }
    Animation* getAnimation() { return _animation; }
    bool getLoop() const { return _loop; }
    void setLoop(bool v) { _loop = v; }
    bool getHoldPrevious() const { return _holdPrevious; }
    void setHoldPrevious(bool v) { _holdPrevious = v; }
    float getDelay() const { return _delay; }
    void setDelay(float v) { _delay = v; }
    float getTrackTime() const { return _trackTime; }
    void setTrackTime(float v) { _trackTime = v; }
    float getTrackEnd() const { return _trackEnd; }
    void setTrackEnd(float v) { _trackEnd = v; }
    float getAnimationStart() const { return _animationStart; }
    void setAnimationStart(float v) { _animationStart = v; }
    float getAnimationEnd() const { return _animationEnd; }
    void setAnimationEnd(float v) { _animationEnd = v; }
    float getAnimationLast() const { return _animationLast; }
    // Also the last time of the next application.
    void setAnimationLast(float v) {
        _animationLast = v;
        _nextAnimationLast = v;
    }
    // The animation's own time from the track time, start, end and loop.
    float getAnimationTime() const;
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }
    float getAlpha() const { return _alpha; }
    void setAlpha(float v) { _alpha = v; }
    float getEventThreshold() const { return _eventThreshold; }
    void setEventThreshold(float v) { _eventThreshold = v; }
    float getAttachmentThreshold() const { return _attachmentThreshold; }
    void setAttachmentThreshold(float v) { _attachmentThreshold = v; }
    float getDrawOrderThreshold() const { return _drawOrderThreshold; }
    void setDrawOrderThreshold(float v) { _drawOrderThreshold = v; }
    TrackEntry* getNext() { return _next; }
    // True once the track time has covered the animation from start to end.
    bool isComplete() const { return _trackTime >= _animationEnd - _animationStart; }
    float getMixTime() const { return _mixTime; }
    void setMixTime(float v) { _mixTime = v; }
    float getMixDuration() const { return _mixDuration; }
    void setMixDuration(float v) { _mixDuration = v; }
    MixBlend getMixBlend() const { return _mixBlend; }
    void setMixBlend(MixBlend v) { _mixBlend = v; }
    TrackEntry* getMixingFrom() { return _mixingFrom; }
    TrackEntry* getMixingTo() { return _mixingTo; }
    // Forgets the rotation directions kept for mixing.
    void resetRotationDirections() { _timelinesRotation.clear(); }

    // Setting a function pointer drops any listener object, so notify calls at most one of them.
    void setListener(AnimationStateListener listener) {
        _listener = listener;
        _listenerObject = nullptr;
    }
    void setListener(AnimationStateListenerObject* listener) {
        _listener = nullptr;
        _listenerObject = listener;
    }

private:
    friend class AnimationState;

    // The function pointer takes precedence. With neither set, the event is dropped.
    void notify(AnimationState* state, EventType type, Event* event) {
        if (_listener)
            _listener(state, type, this, event);
        else if (_listenerObject)
            _listenerObject->callback(state, type, this, event);
    }

    Animation* _animation = nullptr;
    TrackEntry* _next = nullptr;
    TrackEntry* _mixingFrom = nullptr;
    TrackEntry* _mixingTo = nullptr;
    int _trackIndex = 0;
    bool _loop = false, _holdPrevious = false;
    float _eventThreshold = 0, _attachmentThreshold = 0, _drawOrderThreshold = 0;
    // Both last times start at -1, before any real animation time. setAnimationLast writes
    // _animationLast and _nextAnimationLast together.
    float _animationStart = 0, _animationEnd = 0, _animationLast = -1, _nextAnimationLast = -1;
    // The time scale starts at 1, so the track time advances at the rate it is given. _trackLast
    // and _nextTrackLast also start at -1.
    float _delay = 0, _trackTime = 0, _trackLast = -1, _nextTrackLast = -1, _trackEnd = 0, _timeScale = 1;
    // Full alpha by default. Mix time and duration start at 0.
    float _alpha = 1, _mixTime = 0, _mixDuration = 0, _interruptAlpha = 1, _totalAlpha = 0;
    // Replace is the default blend for a new entry.
    MixBlend _mixBlend = MixBlend_Replace;
    // Per-timeline data kept by AnimationState for this entry.
    Vector<int> _timelineMode;
    Vector<TrackEntry*> _timelineHoldMix;
    // Emptied by resetRotationDirections.
    Vector<float> _timelinesRotation;
    AnimationStateListener _listener = nullptr;
    AnimationStateListenerObject* _listenerObject = nullptr;
    // Starts false for each new entry.
    bool _disposed = false;
};

} // namespace spine
