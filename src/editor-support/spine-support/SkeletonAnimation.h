#pragma once

// A skeleton renderer that animates: it owns an animation state, advances
// and applies it in every middleware update, and forwards the state's
// events to listener functions, for the whole skeleton and per track entry.
//
// Events reach the entry's own listener first, then the whole-skeleton one.
// Listeners run inside the state's calls (update, apply, the track
// operations). One that destroys this animation or replaces its state data
// is deferred until the outermost state call returns; the animation stays
// alive until then even when its last reference is dropped in a listener.
// Clearing tracks from a listener is safe at once (the state frees entries
// only when its event drain ends). Loading a skeleton again from inside a
// listener is refused with a log line.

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

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float dt) override;
    void destroy() override;
    // The renderer's set-up, then a new state over new state data for the
    // skeleton's data (an earlier state goes first).
    void initialize() override;

    // A state over `stateData` (not owned); the previous state goes first.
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

private:
    // Holds the animation (a reference) through one state call and runs
    // what listeners deferred when the outermost call returns.
    class StateCall;

    void destroyAnimation();
    // Deletes the state (its entries disposed) and, when owned, its data.
    void deleteState();
    void makeState(AnimationStateData* stateData, bool ownsStateData);
    void runDeferred();
    TrackEntryListeners* listenersOf(TrackEntry* entry);
    int32_t validTrack(int trackIndex) const;
    // The named animation to play on a valid track (set in *track); null,
    // with a log line, when there is no skeleton, state, animation or track.
    Animation* playable(int trackIndex, const std::string& name, int32_t* track) const;

    static inline float _globalTimeScale = 1;

    AnimationState* _state = nullptr;
    bool _ownsAnimationStateData = false;
    TrackEntryListeners _listeners; // of the whole skeleton

    int32_t _stateCallDepth = 0;
    bool _destroyPending = false;
    bool _stateDataPending = false;
    AnimationStateData* _pendingStateData = nullptr;
    // While the state is taken down: entries are disposed without their listeners.
    bool _tearingDown = false;
};

} // namespace spine
