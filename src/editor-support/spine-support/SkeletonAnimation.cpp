/*
 * Drives a skeleton renderer with an animation state: it creates, swaps and tears down the
 * AnimationState and its data, advances them on update, and routes state and track-entry events to
 * listener functions. Every call into the state is wrapped in a StateCall, which counts the
 * nesting depth and keeps the animation referenced. A destroy, a let-go or a state-data swap asked
 * for while a call runs is recorded, and runDeferred carries it out when the outermost call ends.
 * Animation-wide listeners live in _listeners; per-entry listeners live in a record set as the
 * entry's renderer object. While _tearingDown is set, no listener is called.
 */
#include "editor-support/spine-support/SkeletonAnimation.h"

#include "base/Log.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

namespace {

// The disposer of a track entry's listener record, so the record goes with the entry.
void deleteTrackEntryListeners(void* listeners) {
    delete static_cast<SkeletonAnimation::TrackEntryListeners*>(listeners);
}

// Marks a state's renderer object as the animation that owns the state.
void ownedByAnimation(void*) {}

// With no owning animation set as the state's renderer object, events are dropped.
void animationCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    if (auto* animation = static_cast<SkeletonAnimation*>(state->getRendererObject())) {
        animation->onAnimationStateEvent(entry, type, event);
    }
}

void trackEntryCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    if (auto* animation = static_cast<SkeletonAnimation*>(state->getRendererObject())) {
        animation->onTrackEntryEvent(entry, type, event);
    }
    // Runs after dispatch, so the entry's own dispose listener is called before its record goes.
    if (type == EventType_Dispose && entry->getRendererObject() != nullptr) {
        // Frees the entry's listener record.
        entry->setRendererObject(nullptr);
    }
}

// Called on a copy: a listener may replace itself.
template <typename Listener, typename... Args>
void callListener(const Listener& listener, Args... args) {
    if (listener) {
        const Listener copy = listener;
        copy(args...);
    }
}

// Calls the listener of the event's type, when set.
void dispatch(const SkeletonAnimation::TrackEntryListeners& listeners, TrackEntry* entry, EventType type,
              Event* event) {
    // Each event type calls at most one listener; only EventType_Event passes the event itself.
    switch (type) {
    case EventType_Start: callListener(listeners.startListener, entry); break;
    case EventType_Interrupt: callListener(listeners.interruptListener, entry); break;
    case EventType_End: callListener(listeners.endListener, entry); break;
    case EventType_Complete: callListener(listeners.completeListener, entry); break;
    case EventType_Dispose: callListener(listeners.disposeListener, entry); break;
    case EventType_Event: callListener(listeners.eventListener, entry, event); break;
    }
}

template <typename Listener>
void assign(SkeletonAnimation::TrackEntryListeners* listeners, Listener SkeletonAnimation::TrackEntryListeners::*slot,
            const Listener& listener) {
    // A null record, which a null entry gives, leaves nothing assigned.
    if (listeners != nullptr) {
        listeners->*slot = listener;
    }
}

// Whether the entry is still one of the state's (current, queued or mixing out).
bool isLive(AnimationState& state, TrackEntry* entry) {
    if (entry == nullptr) {
        return false;
    }
    // Walks each track's current entry, its mixing-from chain and its queue of next entries: with
    // A mixing from B and C queued after A, all three count as live.
    for (TrackEntry* current : state.getTracks()) {
        for (TrackEntry* e = current; e != nullptr; e = e->getMixingFrom()) {
            if (e == entry) {
                return true;
            }
        }
        for (TrackEntry* e = current != nullptr ? current->getNext() : nullptr; e != nullptr; e = e->getNext()) {
            if (e == entry) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

SkeletonAnimation::StateCall::StateCall(SkeletonAnimation* animation) : _animation(animation) {
    // Each StateCall holds one reference and one depth level while it lives. The animation
    // therefore outlives a listener that releases it, and deferred work can tell whether a call is
    // still running.
    if (_animation != nullptr) {
        _animation->retain();
        ++_animation->_stateCallDepth;
    }
}

// Only a state tagged with ownedByAnimation leads back to an animation; any other state makes a
// call that does nothing.
SkeletonAnimation::StateCall::StateCall(AnimationState* state)
    : StateCall(state != nullptr && state->hasRendererObjectDisposedBy(ownedByAnimation)
                    ? static_cast<SkeletonAnimation*>(state->getRendererObject())
                    : nullptr) {}

SkeletonAnimation::StateCall::~StateCall() {
    if (_animation == nullptr) {
        return;
    }
    // Deferred work runs only when the outermost call ends, and before this call's reference is
    // released.
    if (--_animation->_stateCallDepth == 0) {
        _animation->runDeferred();
    }
    // May be the last reference: nothing touches the animation after it.
    _animation->release();
}

bool SkeletonAnimation::StateCall::endsState() const {
    if (_animation == nullptr) {
        return false;
    }
    // During destroy the state is about to go, whatever the depth.
    if (_animation->_destroying) {
        return true;
    }
    // At depth 1 the queued work runs when this call ends: a pending destroy, a pending data swap
    // or a let-go removes or replaces the state, and the entries with it. In a deeper call nothing
    // runs yet, so the answer is false.
    return _animation->_stateCallDepth == 1 &&
           (_animation->_destroyPending || _animation->_pendingStateData != nullptr ||
            _animation->isLettingGoWhenIdle());
}

SkeletonAnimation* SkeletonAnimation::create() {
    auto* animation = new SkeletonAnimation();
    // The caller does not own the returned animation; it is autoreleased.
    animation->autorelease();
    return animation;
}

namespace {

// A new autoreleased animation, loaded by `load`.
template <typename Load>
SkeletonAnimation* createLoaded(const Load& load) {
    // The animation is returned whatever load did; nothing here checks that loading succeeded.
    SkeletonAnimation* animation = SkeletonAnimation::create();
    load(animation);
    return animation;
}

} // namespace

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas,
                                                         float scale) {
    return createLoaded([&](SkeletonAnimation* a) { a->initWithJsonFile(skeletonJsonFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile,
                                                         const std::string& atlasFile, float scale) {
    return createLoaded([&](SkeletonAnimation* a) { a->initWithJsonFile(skeletonJsonFile, atlasFile, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                           float scale) {
    return createLoaded([&](SkeletonAnimation* a) { a->initWithBinaryFile(skeletonBinaryFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                           const std::string& atlasFile, float scale) {
    return createLoaded([&](SkeletonAnimation* a) { a->initWithBinaryFile(skeletonBinaryFile, atlasFile, scale); });
}

SkeletonAnimation::SkeletonAnimation() = default;

// Skips destroy(): no tracks are cleared, and deleteState disposes the entries without calling
// listeners.
SkeletonAnimation::~SkeletonAnimation() { destroyAnimation(); }

void SkeletonAnimation::destroy() {
    // A destroy asked for again by a listener while destroy runs does nothing.
    if (_destroying) {
        return;
    }
    // The state is still in use; runDeferred destroys once the outermost call ends.
    if (_stateCallDepth > 0) {
        _destroyPending = true;
        return;
    }
    _destroying = true;
    // Listeners may drop the last reference.
    retain();
    // Emptied first: clearing the tracks reaches only the entries' own
    // listeners, their end and dispose.
    _listeners = TrackEntryListeners();
    if (_state != nullptr) {
        // When this call ends, runDeferred runs while _destroying is still set. A data swap asked
        // for by an end or dispose listener is then only queued again, and destroyAnimation drops
        // it.
        StateCall call(this);
        _state->clearTracks();
    }
    destroyAnimation();
    SkeletonRenderer::destroy();
    _destroying = false;
    // May free the animation, so nothing follows it.
    release();
}

void SkeletonAnimation::destroyAnimation() {
    _listeners = TrackEntryListeners();
    _destroyPending = false;
    // Drops the reference held on any pending data.
    setPendingStateData(nullptr);
    deleteState();
}

bool SkeletonAnimation::isLoadingRefused() const {
    if (SkeletonRenderer::isLoadingRefused()) {
        return true;
    }
    // A reload from inside a listener would free the state that is calling it.
    if (_stateCallDepth > 0 || _destroying) {
        keel::log("Spine: a skeleton cannot be loaded again from inside one of its listeners");
        return true;
    }
    return false;
}

void SkeletonAnimation::clearSkeleton() {
    deleteState();
    SkeletonRenderer::clearSkeleton();
}

void SkeletonAnimation::deleteState() {
    if (_state == nullptr) {
        return;
    }
    AnimationState* state = _state;
    AnimationStateData* data = state->getData();
    // Detached before destroy, so code reached while the state is destroyed sees no state.
    _state = nullptr;
    _ownsAnimationStateData = false;
    // Live entries are disposed (their listener records freed) without
    // calling their listeners.
    _tearingDown = true;
    state->destroy();
    _tearingDown = false;
    // The state's reference on its data is dropped only after the state is gone, since the state
    // reads the data until then.
    AnimationStateData::release(data);
}

void SkeletonAnimation::makeState(AnimationStateData* stateData) {
    _state = new (__FILE__, __LINE__) AnimationState(stateData);
    // The null check covers a failed allocation through the runtime's placement new.
    if (_state == nullptr) {
        return;
    }
    // The state's own reference on its data, dropped again in deleteState.
    stateData->reference();
    // The ownedByAnimation tag is what lets StateCall(AnimationState*) recognise this state as
    // this animation's.
    _state->setRendererObject(this, ownedByAnimation);
    _state->setListener(animationCallback);
}

void SkeletonAnimation::initialize() {
    // Setting up again from a listener would delete the state in use, so it is refused outright,
    // not deferred.
    if (_stateCallDepth > 0 || _destroying) {
        keel::log("Spine: a skeleton cannot be set up again from inside one of its listeners");
        return;
    }
    SkeletonRenderer::initialize();
    deleteState();
    if (_skeleton == nullptr) {
        return;
    }
    auto* stateData = new (__FILE__, __LINE__) AnimationStateData(_skeleton->getData());
    if (stateData == nullptr) {
        return;
    }
    // The creating reference goes once the state holds its own.
    stateData->reference();
    makeState(stateData);
    // Set only when a state was actually made; deleteState clears it again.
    _ownsAnimationStateData = _state != nullptr;
    AnimationStateData::release(stateData);
}

void SkeletonAnimation::setAnimationStateData(AnimationStateData* stateData) {
    if (stateData == nullptr) {
        keel::log("Spine: no animation state data given");
        return;
    }
    // The data reads the skeleton data it was made for: another one may be
    // freed while this state still used it.
    if (_skeleton == nullptr || stateData->getSkeletonData() != _skeleton->getData()) {
        keel::log("Spine: the animation state data is not of this skeleton's data; it is not taken");
        return;
    }
    if (_stateCallDepth > 0 || _destroying) {
        // The swap is kept as pending data with a reference of its own; a later request replaces
        // an earlier one.
        setPendingStateData(stateData);
        return;
    }
    // Held through the swap: it may be the data of the state that goes.
    stateData->reference();
    deleteState();
    makeState(stateData);
    AnimationStateData::release(stateData);
}

void SkeletonAnimation::setPendingStateData(AnimationStateData* stateData) {
    // The new data is referenced before the old is released, so passing the current pending data
    // again keeps it alive.
    if (stateData != nullptr) {
        stateData->reference();
    }
    AnimationStateData::release(_pendingStateData);
    _pendingStateData = stateData;
}

void SkeletonAnimation::runDeferred() {
    // A pending destroy comes before anything else, and destroy drops any pending data as well.
    if (_destroyPending) {
        _destroyPending = false;
        destroy();
        return;
    }
    if (isLettingGoWhenIdle()) {
        // An owner freed what this animation showed while its call ran.
        clearSkeleton();
    }
    if (_pendingStateData != nullptr) {
        // Taken out of the field first, so that setAnimationStateData, now at depth 0, swaps
        // instead of queuing again; the pending reference is dropped afterwards.
        AnimationStateData* stateData = _pendingStateData;
        _pendingStateData = nullptr;
        setAnimationStateData(stateData);
        AnimationStateData::release(stateData);
    }
}

void SkeletonAnimation::update(float dt) {
    if (_paused) {
        return;
    }
    // The three scales multiply: dt 0.016 with time scale 2 and global scale 0.5 advances by
    // 0.016.
    advance(dt * _timeScale * _globalTimeScale);
}

void SkeletonAnimation::advance(float delta) {
    if (_skeleton == nullptr || _state == nullptr) {
        return;
    }
    StateCall call(this);
    // The skeleton's own clock runs only when this animation owns the skeleton.
    if (_ownsSkeleton) {
        _skeleton->update(delta);
    }
    // Order matters: the state advances, it poses the skeleton, and then world transforms are
    // computed for drawing.
    _state->update(delta);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (_state != nullptr) {
        // The mix is stored in the state data, which other animations may hold references to as
        // well.
        _state->getData()->setMix(String(fromAnimation.c_str()), String(toAnimation.c_str()), duration);
    }
}

int32_t SkeletonAnimation::validTrack(int trackIndex) const {
    // Accepts 0 to MaxTracks - 1; -1 or MaxTracks logs and gives -1.
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= AnimationState::MaxTracks) {
        keel::log("Spine: track %d is out of range", trackIndex);
        return -1;
    }
    return trackIndex;
}

Animation* SkeletonAnimation::findAnimation(const std::string& name) const {
    if (_skeleton == nullptr || _skeleton->getData() == nullptr) {
        return nullptr;
    }
    return _skeleton->getData()->findAnimation(String(name.c_str()));
}

// *track is written only when the animation is found; otherwise it keeps the caller's value.
Animation* SkeletonAnimation::playable(int trackIndex, const std::string& name, int32_t* track) const {
    if (_skeleton == nullptr || _state == nullptr) {
        return nullptr;
    }
    Animation* animation = findAnimation(name);
    if (animation == nullptr) {
        keel::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    *track = validTrack(trackIndex);
    return *track < 0 ? nullptr : animation;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    int32_t track = -1;
    Animation* animation = playable(trackIndex, name, &track);
    if (animation == nullptr) {
        return nullptr;
    }
    StateCall call(this);
    TrackEntry* entry = _state->setAnimation(static_cast<size_t>(track), animation, loop);
    // The new pose shows in this frame already.
    _state->apply(*_skeleton);
    // An entry is returned only if it is still live after the listeners run during setAnimation
    // and apply, and if the state is not replaced when this call ends.
    return !call.endsState() && isLive(*_state, entry) ? entry : nullptr;
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    int32_t track = -1;
    Animation* animation = playable(trackIndex, name, &track);
    if (animation == nullptr) {
        return nullptr;
    }
    StateCall call(this);
    TrackEntry* entry = _state->addAnimation(static_cast<size_t>(track), animation, loop, delay);
    // Null when the state will be removed or replaced as this call ends, since the entry goes with
    // it.
    return call.endsState() ? nullptr : entry;
}

TrackEntry* SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration) {
    // With no state, the track is not validated and nothing is logged.
    const int32_t track = _state != nullptr ? validTrack(trackIndex) : -1;
    if (track < 0) {
        return nullptr;
    }
    StateCall call(this);
    TrackEntry* entry = _state->setEmptyAnimation(static_cast<size_t>(track), mixDuration);
    return call.endsState() ? nullptr : entry;
}

void SkeletonAnimation::setEmptyAnimations(float mixDuration) {
    if (_state == nullptr) {
        return;
    }
    StateCall call(this);
    _state->setEmptyAnimations(mixDuration);
}

TrackEntry* SkeletonAnimation::addEmptyAnimation(int trackIndex, float mixDuration, float delay) {
    const int32_t track = _state != nullptr ? validTrack(trackIndex) : -1;
    if (track < 0) {
        return nullptr;
    }
    StateCall call(this);
    TrackEntry* entry = _state->addEmptyAnimation(static_cast<size_t>(track), mixDuration, delay);
    return call.endsState() ? nullptr : entry;
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) {
    // Only negative tracks are refused here; a larger index is handed to the state as it is.
    if (_state == nullptr || trackIndex < 0) {
        return nullptr;
    }
    return _state->getCurrent(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::clearTracks() {
    if (_state == nullptr) {
        return;
    }
    StateCall call(this);
    _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int trackIndex) {
    if (_state == nullptr || trackIndex < 0) {
        return;
    }
    StateCall call(this);
    _state->clearTrack(static_cast<size_t>(trackIndex));
}

// Animation-wide listeners hear the events of every entry, besides any listeners of the entry
// itself.
void SkeletonAnimation::setStartListener(const StartListener& listener) { _listeners.startListener = listener; }

void SkeletonAnimation::setInterruptListener(const InterruptListener& listener) { _listeners.interruptListener = listener; }

void SkeletonAnimation::setEndListener(const EndListener& listener) { _listeners.endListener = listener; }

void SkeletonAnimation::setDisposeListener(const DisposeListener& listener) { _listeners.disposeListener = listener; }

void SkeletonAnimation::setCompleteListener(const CompleteListener& listener) { _listeners.completeListener = listener; }

void SkeletonAnimation::setEventListener(const EventListener& listener) { _listeners.eventListener = listener; }

SkeletonAnimation::TrackEntryListeners* SkeletonAnimation::listenersOf(TrackEntry* entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    // The entry's renderer object is taken to be either empty or a record made here.
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
    // Made on first use: the record gets its disposer and the entry gets trackEntryCallback, so
    // later setters fill the same record.
    if (listeners == nullptr) {
        listeners = new TrackEntryListeners();
        entry->setRendererObject(listeners, deleteTrackEntryListeners);
        entry->setListener(trackEntryCallback);
    }
    return listeners;
}

void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const StartListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::startListener, listener);
}

void SkeletonAnimation::setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::interruptListener, listener);
}

void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const EndListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::endListener, listener);
}

void SkeletonAnimation::setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::disposeListener, listener);
}

void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::completeListener, listener);
}

void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const EventListener& listener) {
    assign(listenersOf(entry), &TrackEntryListeners::eventListener, listener);
}

void SkeletonAnimation::onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event) {
    // Silenced while deleteState destroys the state, so no listener runs during teardown.
    if (!_tearingDown) {
        dispatch(_listeners, entry, type, event);
    }
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event) {
    // Reached from trackEntryCallback before a dispose event clears the record.
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
    if (!_tearingDown && listeners != nullptr) {
        dispatch(*listeners, entry, type, event);
    }
}

} // namespace spine
