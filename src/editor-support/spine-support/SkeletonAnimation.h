#pragma once

// A skeleton renderer that animates: it owns an animation state, advances
// and applies it in every middleware update, and forwards the state's
// events to listener functions, for the whole skeleton and per track entry.
//
// Events reach the entry's own listener first, then the whole-skeleton one.
// Listeners run inside the state's calls (update, apply, the track
// operations), made by this animation or by the scripts on its state
// (through StateCall). One that destroys this animation, replaces its state
// data or frees the skeleton it shows is deferred until the outermost state
// call returns; the animation stays alive until then even when its last
// reference is dropped in a listener, and a call whose entry that deferred
// work frees returns null. Loading a skeleton again from inside a listener
// is refused with a log line.
//
// State data is shared by reference: every state holds one on its data,
// so data handed from one animation to another lives as long as any state
// uses it. Only data of the skeleton's own skeleton data is taken.
//
// destroy() clears the tracks first (whole-skeleton listeners emptied
// before, so only the entries' own end and dispose listeners hear it);
// the destructor, which runs when the last reference goes (after a
// collection, say), takes the state down without any listener.

#include <functional>
#include <string>

#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine/TrackEntry.h"

namespace spine {

class Animation;
class AnimationState;
class AnimationStateData;
class Event;

class SkeletonAnimation : public SkeletonRenderer {
public:
    using StartListener = std::function<void(TrackEntry*)>;
    using InterruptListener = std::function<void(TrackEntry*)>;
    using EndListener = std::function<void(TrackEntry*)>;
    using DisposeListener = std::function<void(TrackEntry*)>;
    using CompleteListener = std::function<void(TrackEntry*)>;
    using EventListener = std::function<void(TrackEntry*, Event*)>;

    // The listeners of one track entry: its renderer object, freed when the
    // state disposes the entry.
    struct TrackEntryListeners {
        StartListener startListener;
        InterruptListener interruptListener;
        EndListener endListener;
        DisposeListener disposeListener;
        CompleteListener completeListener;
        EventListener eventListener;
    };

    // New and autoreleased.
    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas, float scale = 1);
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, const std::string& atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                   float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, const std::string& atlasFile,
                                                   float scale = 1);

    // Shared by every skeleton animation: multiplies each one's time scale.
    static void setGlobalTimeScale(float timeScale) { _globalTimeScale = timeScale; }
    static float getGlobalTimeScale() { return _globalTimeScale; }

    // Holds an animation through one call into its state and runs what its
    // listeners deferred when the outermost such call returns. Made from a
    // state, it holds the animation that owns it (none for another state).
    class StateCall {
    public:
        explicit StateCall(SkeletonAnimation* animation);
        explicit StateCall(AnimationState* state);
        ~StateCall();
        StateCall(const StateCall&) = delete;
        StateCall& operator=(const StateCall&) = delete;

        // Whether the state is deleted when this call returns (deferred
        // work takes it down): entries it gave are not to be handed out.
        bool endsState() const;

    private:
        SkeletonAnimation* _animation;
    };

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float dt) override;
    void destroy() override;
    // The renderer's set-up, then a new state over new state data for the
    // skeleton's data (an earlier state goes first).
    void initialize() override;

    // A state over `stateData` (one reference held); the previous state
    // goes first. Data of other skeleton data is refused with a log line.
    void setAnimationStateData(AnimationStateData* stateData);
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);

    // Null (and one log line for a name the data lacks) when nothing was set.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* setEmptyAnimation(int trackIndex, float mixDuration);
    void setEmptyAnimations(float mixDuration);
    TrackEntry* addEmptyAnimation(int trackIndex, float mixDuration, float delay = 0);
    Animation* findAnimation(const std::string& name) const;
    TrackEntry* getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    AnimationState* getState() const { return _state; }

    void setStartListener(const StartListener& listener);
    void setInterruptListener(const InterruptListener& listener);
    void setEndListener(const EndListener& listener);
    void setDisposeListener(const DisposeListener& listener);
    void setCompleteListener(const CompleteListener& listener);
    void setEventListener(const EventListener& listener);
    // Per entry; nothing for a null entry.
    void setTrackStartListener(TrackEntry* entry, const StartListener& listener);
    void setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener);
    void setTrackEndListener(TrackEntry* entry, const EndListener& listener);
    void setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener);
    void setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener);
    void setTrackEventListener(TrackEntry* entry, const EventListener& listener);

    // The state's events, as the state and entry callbacks pass them on.
    virtual void onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event);
    virtual void onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event);

protected:
    // Moves the skeleton's clock (when it owns its skeleton) and the state
    // on by `delta` seconds, applies the state and updates the world
    // transform; nothing without a skeleton or state.
    void advance(float delta);
    void clearSkeleton() override;
    bool isLoadingRefused() const override;
    bool isBusy() const override { return _stateCallDepth > 0; }

private:
    // Empties the listeners and takes the state down silently.
    void destroyAnimation();
    // Deletes the state (its entries disposed without listeners) and gives
    // up its reference on the data.
    void deleteState();
    void makeState(AnimationStateData* stateData);
    void setPendingStateData(AnimationStateData* stateData);
    void runDeferred();
    TrackEntryListeners* listenersOf(TrackEntry* entry);
    int32_t validTrack(int trackIndex) const;
    // The named animation to play on a valid track (set in *track); null,
    // with a log line, when there is no skeleton, state, animation or track.
    Animation* playable(int trackIndex, const std::string& name, int32_t* track) const;

    static inline float _globalTimeScale = 1;

    AnimationState* _state = nullptr;
    // The state's data was made here (it is shared by reference either way).
    bool _ownsAnimationStateData = false;
    TrackEntryListeners _listeners; // of the whole skeleton

    int32_t _stateCallDepth = 0;
    bool _destroyPending = false;
    bool _destroying = false;
    // Set inside a listener, taken when the call returns; one reference held.
    AnimationStateData* _pendingStateData = nullptr;
    // While the state is taken down: entries are disposed without their listeners.
    bool _tearingDown = false;
};

} // namespace spine
