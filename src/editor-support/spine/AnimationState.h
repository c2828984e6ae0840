#pragma once

#include "editor-support/spine/Enums.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/TrackEntry.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class AnimationStateData;
class AttachmentTimeline;
class Event;
class RotateTimeline;
class Skeleton;

// Plays animations on tracks, queues them and mixes between them.
//
// Listeners run from inside update, apply and the track calls. A listener
// may clear tracks, set animations or replace listeners: what it queues is
// delivered in the same drain. To delete the state, call destroy(): from a
// listener, deletion waits until the running drain returns.
class AnimationState : public SpineObject, public HasRendererObject {
public:
    // Track indexes from this on are refused (null entries).
    static constexpr size_t MaxTracks = 1024;

    explicit AnimationState(AnimationStateData* data);

    // Deletes the state, or marks it for deletion at the end of the event
    // drain that is running. Live entries are told of their disposal
    // through their own listeners only.
    void destroy();

    // Advances every track by delta times the state's and each entry's time
    // scale, starts queued entries and ends finished mixes.
    void update(float delta);
    // Poses the skeleton from every track; false when no track applied.
    bool apply(Skeleton& skeleton);

    void clearTracks();
    void clearTrack(size_t trackIndex);

    // Null for an unknown name, a null animation or a track index past
    // MaxTracks.
    TrackEntry* setAnimation(size_t trackIndex, const String& animationName, bool loop);
    TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
    TrackEntry* addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay);
    TrackEntry* addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay);
    TrackEntry* setEmptyAnimation(size_t trackIndex, float mixDuration);
    TrackEntry* addEmptyAnimation(size_t trackIndex, float mixDuration, float delay);
    void setEmptyAnimations(float mixDuration);

    // Null beyond the last track.
    TrackEntry* getCurrent(size_t trackIndex);
    AnimationStateData* getData() { return _data; }
    // One slot per track up to the highest index used, null for empty ones.
    Vector<TrackEntry*>& getTracks() { return _tracks; }
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }

    void setListener(AnimationStateListener listener) {
        _listener = listener;
        _listenerObject = nullptr;
    }
    void setListener(AnimationStateListenerObject* listener) {
        _listener = nullptr;
        _listenerObject = listener;
    }

    // Holds back (disable) or resumes (enable) the delivery of events.
    void disableQueue();
    void enableQueue();

    // The animation of empty entries: no timelines, duration 0.
    static Animation* getEmptyAnimation();

protected:
    ~AnimationState() override;

private:
    struct QueuedEvent {
        EventType type;
        TrackEntry* entry;
        Event* event;
    };

    TrackEntry* newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last);
    TrackEntry* expandToIndex(size_t index);
    void setCurrent(size_t index, TrackEntry* current, bool interrupt);
    TrackEntry* setAnimationNow(size_t trackIndex, Animation* animation, bool loop);
    TrackEntry* addAnimationNow(size_t trackIndex, Animation* animation, bool loop, float delay);
    void clearTrackNow(size_t trackIndex);
    void disposeNext(TrackEntry* entry);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend);
    void applyRotateTimeline(RotateTimeline* timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend,
                             Vector<float>& timelinesRotation, size_t i, bool firstFrame);
    void applyAttachmentTimeline(AttachmentTimeline* timeline, Skeleton& skeleton, float time, MixBlend blend,
                                 bool attachments);
    void queueEvents(TrackEntry* entry, float animationTime);
    void animationsChanged();
    void computeHold(TrackEntry* entry);

    void enqueue(EventType type, TrackEntry* entry, Event* event = nullptr);
    // Delivers the queued events; true when the state was destroyed by a
    // listener (and is gone: touch no member after that).
    bool drain();
    // Drains and gives back the entry when it survived the drain.
    TrackEntry* drainReturning(TrackEntry* entry);
    void detach(TrackEntry* entry);

    AnimationStateData* _data;
    Vector<TrackEntry*> _tracks;
    Vector<Event*> _events;
    Vector<QueuedEvent> _queue;
    Vector<TrackEntry*> _finished;  // disposed, freed when the drain ends
    Vector<int> _propertyIds;
    Vector<TrackEntry*> _chain;
    TrackEntry* _returning = nullptr;
    bool _animationsChanged = false;
    bool _draining = false;
    bool _queueDisabled = false;
    bool _destroyPending = false;
    int _unkeyedState = 0;
    float _timeScale = 1;
    AnimationStateListener _listener = nullptr;
    AnimationStateListenerObject* _listenerObject = nullptr;
};

} // namespace spine
