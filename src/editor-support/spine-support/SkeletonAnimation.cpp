#include "editor-support/spine-support/SkeletonAnimation.h"

#include "base/Log.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

namespace {

void deleteTrackEntryListeners(void* listeners) {
    delete static_cast<SkeletonAnimation::TrackEntryListeners*>(listeners);
}

void animationCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    if (auto* animation = static_cast<SkeletonAnimation*>(state->getRendererObject())) {
        animation->onAnimationStateEvent(entry, type, event);
    }
}

void trackEntryCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    if (auto* animation = static_cast<SkeletonAnimation*>(state->getRendererObject())) {
        animation->onTrackEntryEvent(entry, type, event);
    }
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
    if (listeners != nullptr) {
        listeners->*slot = listener;
    }
}

// Whether the entry is still one of the state's (current, queued or mixing out).
bool isLive(AnimationState& state, TrackEntry* entry) {
    if (entry == nullptr) {
        return false;
    }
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

class SkeletonAnimation::StateCall {
public:
    explicit StateCall(SkeletonAnimation* animation) : _animation(animation) {
        _animation->retain();
        ++_animation->_stateCallDepth;
    }
    ~StateCall() {
        if (--_animation->_stateCallDepth == 0) {
            _animation->runDeferred();
        }
        // May be the last reference: nothing touches the animation after it.
        _animation->release();
    }
    StateCall(const StateCall&) = delete;
    StateCall& operator=(const StateCall&) = delete;

private:
    SkeletonAnimation* _animation;
};

SkeletonAnimation* SkeletonAnimation::create() {
    auto* animation = new SkeletonAnimation();
    animation->autorelease();
    return animation;
}

namespace {

// A new autoreleased animation, loaded by `load`.
template <typename Load>
SkeletonAnimation* createLoaded(const Load& load) {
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

SkeletonAnimation::~SkeletonAnimation() { destroyAnimation(); }

void SkeletonAnimation::destroy() {
    if (_stateCallDepth > 0) {
        _destroyPending = true;
        return;
    }
    destroyAnimation();
    SkeletonRenderer::destroy();
}

void SkeletonAnimation::destroyAnimation() {
    // Emptied first: taking the state down reaches no whole-skeleton listener.
    _listeners = TrackEntryListeners();
    _stateDataPending = false;
    _pendingStateData = nullptr;
    deleteState();
}

bool SkeletonAnimation::isLoadingRefused() const {
    if (_stateCallDepth > 0) {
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
    AnimationStateData* data = _ownsAnimationStateData ? state->getData() : nullptr;
    _state = nullptr;
    _ownsAnimationStateData = false;
    // Live entries are disposed (their listener records freed) without
    // calling their listeners.
    _tearingDown = true;
    state->destroy();
    _tearingDown = false;
    delete data;
}

void SkeletonAnimation::makeState(AnimationStateData* stateData, bool ownsStateData) {
    _state = new (__FILE__, __LINE__) AnimationState(stateData);
    if (_state == nullptr) {
        if (ownsStateData) {
            delete stateData;
        }
        return;
    }
    _ownsAnimationStateData = ownsStateData;
    _state->setRendererObject(this);
    _state->setListener(animationCallback);
}

void SkeletonAnimation::initialize() {
    if (_stateCallDepth > 0) {
        keel::log("Spine: a skeleton cannot be set up again from inside one of its listeners");
        return;
    }
    SkeletonRenderer::initialize();
    deleteState();
    if (_skeleton == nullptr) {
        return;
    }
    makeState(new (__FILE__, __LINE__) AnimationStateData(_skeleton->getData()), true);
}

void SkeletonAnimation::setAnimationStateData(AnimationStateData* stateData) {
    if (stateData == nullptr) {
        keel::log("Spine: no animation state data given");
        return;
    }
    if (_stateCallDepth > 0) {
        _pendingStateData = stateData;
        _stateDataPending = true;
        return;
    }
    deleteState();
    makeState(stateData, false);
}

void SkeletonAnimation::runDeferred() {
    if (_destroyPending) {
        _destroyPending = false;
        destroy();
        return;
    }
    if (_stateDataPending) {
        AnimationStateData* stateData = _pendingStateData;
        _stateDataPending = false;
        _pendingStateData = nullptr;
        setAnimationStateData(stateData);
    }
}

void SkeletonAnimation::update(float dt) {
    if (_paused) {
        return;
    }
    advance(dt * _timeScale * _globalTimeScale);
}

void SkeletonAnimation::advance(float delta) {
    if (_skeleton == nullptr || _state == nullptr) {
        return;
    }
    StateCall call(this);
    if (_ownsSkeleton) {
        _skeleton->update(delta);
    }
    _state->update(delta);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (_state != nullptr) {
        _state->getData()->setMix(String(fromAnimation.c_str()), String(toAnimation.c_str()), duration);
    }
}

int32_t SkeletonAnimation::validTrack(int trackIndex) const {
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
    return isLive(*_state, entry) ? entry : nullptr;
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    int32_t track = -1;
    Animation* animation = playable(trackIndex, name, &track);
    if (animation == nullptr) {
        return nullptr;
    }
    StateCall call(this);
    return _state->addAnimation(static_cast<size_t>(track), animation, loop, delay);
}

TrackEntry* SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration) {
    const int32_t track = _state != nullptr ? validTrack(trackIndex) : -1;
    if (track < 0) {
        return nullptr;
    }
    StateCall call(this);
    return _state->setEmptyAnimation(static_cast<size_t>(track), mixDuration);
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
    return _state->addEmptyAnimation(static_cast<size_t>(track), mixDuration, delay);
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) {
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
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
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
    if (!_tearingDown) {
        dispatch(_listeners, entry, type, event);
    }
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event) {
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
    if (!_tearingDown && listeners != nullptr) {
        dispatch(*listeners, entry, type, event);
    }
}

} // namespace spine
