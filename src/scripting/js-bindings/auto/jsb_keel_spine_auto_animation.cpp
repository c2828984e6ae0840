// "Animation", "AnimationState", "AnimationStateData" and "TrackEntry": the
// runtime's animations and their playing state.
//
// The state's track calls never reach the runtime with an animation that is
// not one of the state's skeleton data (none, a name it lacks, one of other
// data that may be freed while the entry plays) or with a track index
// outside 0 .. AnimationState::MaxTracks - 1: those are refused with the
// wrapper's " : Error processing arguments". Modes beyond the runtime's
// enumerations are refused the same way.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <cstdint>

#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Timeline.h"
#include "editor-support/spine/TrackEntry.h"

using jsb::Checked;
using spine::Animation;
using spine::AnimationState;
using spine::AnimationStateData;
using spine::TrackEntry;

namespace {

// The index stays int64_t until it is checked, so a negative script value is refused instead of
// wrapping to a huge size_t. The limit itself is excluded: with MaxTracks N, only 0 through N - 1
// pass.
bool isTrackIndex(int64_t index) { return index >= 0 && index < static_cast<int64_t>(AnimationState::MaxTracks); }

// A state without data gives null, which the lookups below turn into a refusal.
spine::SkeletonData* skeletonDataOf(AnimationStateData* data) {
    return data != nullptr ? data->getSkeletonData() : nullptr;
}

// The animation when the skeleton data holds it.
Animation* animationOf(spine::SkeletonData* skeletonData, Animation* animation) {
    // A missing skeleton data or animation gives null, and the callers refuse that.
    if (skeletonData == nullptr || animation == nullptr) {
        return nullptr;
    }
    // This is a pointer membership test. An animation from other skeleton data gives null, even
    // when it has the same name as one in this data.
    return skeletonData->getAnimations().contains(animation) ? animation : nullptr;
}

Animation* animationNamed(spine::SkeletonData* skeletonData, const spine::String& name) {
    // Without skeleton data, no lookup is made and the result is null.
    return skeletonData != nullptr ? skeletonData->findAnimation(name) : nullptr;
}

// Every call that runs the state's listeners holds the animation owning the
// state, as the animation's own calls do: what a listener does to the
// animation (destroying it, new state data, freeing its skeleton) waits
// until the call returns, and an entry that this then frees is not handed
// out (null instead).
using StateCall = spine::SkeletonAnimation::StateCall;

// Must be called while the StateCall is still alive. That is why each caller declares `call`
// before the runtime call whose entry it checks.
TrackEntry* entryOf(const StateCall& call, TrackEntry* entry) { return call.endsState() ? nullptr : entry; }

// Wraps a state method with no result, holding a StateCall exactly for the duration of that one
// call. The arguments are taken by value.
template <auto Method, typename... Args>
void holdingOwner(AnimationState* state, Args... args) {
    StateCall call(state);
    (state->*Method)(args...);
}
// update, clearTracks, setEmptyAnimations and enableQueue can all run listeners, so each goes
// through holdingOwner.
void update(AnimationState* state, float delta) { holdingOwner<&AnimationState::update>(state, delta); }
void clearTracks(AnimationState* state) { holdingOwner<&AnimationState::clearTracks>(state); }
void setEmptyAnimations(AnimationState* state, float mix) { holdingOwner<&AnimationState::setEmptyAnimations>(state, mix); }
void enableQueue(AnimationState* state) { holdingOwner<&AnimationState::enableQueue>(state); }

// The entry the runtime made, refused without a call when the track or the
// animation is not one it can take.
Checked<TrackEntry*> setAnimationWith(AnimationState* state, int64_t trackIndex, Animation* animation, bool loop) {
    // Checked before a StateCall exists, so a refused call holds nothing and reaches no listener.
    if (!isTrackIndex(trackIndex) || animation == nullptr) {
        return jsb::refused<TrackEntry*>();
    }
    StateCall call(state);
    // The cast is exact because the index has already been checked to lie in 0 .. MaxTracks - 1.
    return jsb::accepted(entryOf(call, state->setAnimation(static_cast<size_t>(trackIndex), animation, loop)));
}

Checked<TrackEntry*> addAnimationWith(AnimationState* state, int64_t trackIndex, Animation* animation, bool loop,
                                      float delay) {
    if (!isTrackIndex(trackIndex) || animation == nullptr) {
        return jsb::refused<TrackEntry*>();
    }
    // Same guard as setAnimationWith. The delay is passed to the runtime as given.
    StateCall call(state);
    return jsb::accepted(entryOf(call, state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay)));
}

Checked<TrackEntry*> setAnimationObject(AnimationState* state, int64_t trackIndex, Animation* animation, bool loop) {
    // An animation object from other data, or a null one, becomes null here, and setAnimationWith
    // refuses it.
    return setAnimationWith(state, trackIndex, animationOf(skeletonDataOf(state->getData()), animation), loop);
}

Checked<TrackEntry*> setAnimationName(AnimationState* state, int64_t trackIndex, spine::String name, bool loop) {
    // An unknown name or a state without skeleton data becomes null, and setAnimationWith refuses
    // it.
    return setAnimationWith(state, trackIndex, animationNamed(skeletonDataOf(state->getData()), name), loop);
}

Checked<TrackEntry*> addAnimationObject(AnimationState* state, int64_t trackIndex, Animation* animation, bool loop,
                                        float delay) {
    // Queues after the track's current entries. The same membership filter as setAnimationObject
    // applies.
    return addAnimationWith(state, trackIndex, animationOf(skeletonDataOf(state->getData()), animation), loop, delay);
}

Checked<TrackEntry*> addAnimationName(AnimationState* state, int64_t trackIndex, spine::String name, bool loop,
                                      float delay) {
    // The name-based counterpart of addAnimationObject. A failed lookup is refused the same way.
    return addAnimationWith(state, trackIndex, animationNamed(skeletonDataOf(state->getData()), name), loop, delay);
}

Checked<TrackEntry*> setEmptyAnimation(AnimationState* state, int64_t trackIndex, float mixDuration) {
    // With no animation involved, the track index is the only argument checked.
    if (!isTrackIndex(trackIndex)) {
        return jsb::refused<TrackEntry*>();
    }
    StateCall call(state);
    return jsb::accepted(entryOf(call, state->setEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration)));
}

Checked<TrackEntry*> addEmptyAnimation(AnimationState* state, int64_t trackIndex, float mixDuration, float delay) {
    // Same index-only check as setEmptyAnimation. The mix duration and delay go to the runtime
    // unchecked.
    if (!isTrackIndex(trackIndex)) {
        return jsb::refused<TrackEntry*>();
    }
    StateCall call(state);
    return jsb::accepted(
        entryOf(call, state->addEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration, delay)));
}

// Indexes past the tracks, negative ones included, name no entry.
TrackEntry* getCurrent(AnimationState* state, int64_t trackIndex) {
    // The runtime sees only non-negative indexes, because casting -1 to size_t would wrap to its
    // maximum.
    return trackIndex >= 0 ? state->getCurrent(static_cast<size_t>(trackIndex)) : nullptr;
}

void clearTrack(AnimationState* state, int64_t trackIndex) {
    // A negative index is ignored, not refused: the call succeeds and nothing is cleared. The
    // StateCall is made only when the runtime is actually called.
    if (trackIndex >= 0) {
        StateCall call(state);
        state->clearTrack(static_cast<size_t>(trackIndex));
    }
}

// Mixes between animations of the data's own skeleton data only.
Checked<void> setMixObjects(AnimationStateData* data, Animation* from, Animation* to, float duration) {
    // Both ends are filtered to this data's own skeleton data. If either is missing or foreign,
    // the call is refused and no mix is changed.
    from = animationOf(data->getSkeletonData(), from);
    to = animationOf(data->getSkeletonData(), to);
    if (from == nullptr || to == nullptr) {
        return jsb::refused();
    }
    data->setMix(from, to, duration);
    return jsb::accepted();
}

Checked<void> setMixNames(AnimationStateData* data, spine::String fromName, spine::String toName, float duration) {
    // Both names are looked up in this data's skeleton data. If either lookup fails, the call is
    // refused before setMix.
    Animation* from = animationNamed(data->getSkeletonData(), fromName);
    Animation* to = animationNamed(data->getSkeletonData(), toName);
    if (from == nullptr || to == nullptr) {
        return jsb::refused();
    }
    data->setMix(from, to, duration);
    return jsb::accepted();
}

Checked<float> getMix(AnimationStateData* data, Animation* from, Animation* to) {
    // Only null animations are refused here. Unlike setMix, the pair is not checked against this
    // data's skeleton data.
    if (from == nullptr || to == nullptr) {
        return jsb::refused<float>();
    }
    return jsb::accepted(data->getMix(from, to));
}

// The enumeration is handed to scripts as its unsigned value.
uint32_t getMixBlend(TrackEntry* entry) { return static_cast<uint32_t>(entry->getMixBlend()); }

Checked<void> setMixBlend(TrackEntry* entry, uint32_t blend) {
    // MixBlend_Add is taken as the highest mode. Any value above it is refused, and values up to
    // it are cast to the enumeration.
    if (blend > spine::MixBlend_Add) {
        return jsb::refused();
    }
    entry->setMixBlend(static_cast<spine::MixBlend>(blend));
    return jsb::accepted();
}

// Animation
SE_BIND_METHOD(js_keel_spine_Animation_getTimelines, Animation, getTimelines)
SE_BIND_METHOD(js_keel_spine_Animation_hasTimeline, Animation, hasTimeline)
SE_BIND_METHOD(js_keel_spine_Animation_getName, Animation, getName)
SE_BIND_METHOD(js_keel_spine_Animation_getDuration, Animation, getDuration)
SE_BIND_METHOD(js_keel_spine_Animation_setDuration, Animation, setDuration)

// AnimationStateData
SE_BIND_METHOD_FN(js_keel_spine_AnimationStateData_getMix, getMix)
SE_BIND_METHOD(js_keel_spine_AnimationStateData_getDefaultMix, AnimationStateData, getDefaultMix)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_AnimationStateData_setMix, &setMixObjects, &setMixNames)
SE_BIND_METHOD(js_keel_spine_AnimationStateData_setDefaultMix, AnimationStateData, setDefaultMix)
SE_BIND_METHOD(js_keel_spine_AnimationStateData_getSkeletonData, AnimationStateData, getSkeletonData)

// AnimationState
SE_BIND_METHOD(js_keel_spine_AnimationState_getData, AnimationState, getData)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_AnimationState_addAnimation, &addAnimationObject, &addAnimationName)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_setEmptyAnimations, setEmptyAnimations)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_getCurrent, getCurrent)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_enableQueue, enableQueue)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_clearTracks, clearTracks)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_update, update)
SE_BIND_METHOD(js_keel_spine_AnimationState_disableQueue, AnimationState, disableQueue)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_setEmptyAnimation, setEmptyAnimation)
SE_BIND_METHOD(js_keel_spine_AnimationState_setTimeScale, AnimationState, setTimeScale)
SE_BIND_METHOD(js_keel_spine_AnimationState_getTracks, AnimationState, getTracks)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_clearTrack, clearTrack)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_AnimationState_setAnimation, &setAnimationObject, &setAnimationName)
SE_BIND_METHOD_FN(js_keel_spine_AnimationState_addEmptyAnimation, addEmptyAnimation)
SE_BIND_METHOD(js_keel_spine_AnimationState_getTimeScale, AnimationState, getTimeScale)

// TrackEntry
SE_BIND_METHOD(js_keel_spine_TrackEntry_getNext, TrackEntry, getNext)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAttachmentThreshold, TrackEntry, getAttachmentThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setTimeScale, TrackEntry, setTimeScale)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getMixDuration, TrackEntry, getMixDuration)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setAnimationEnd, TrackEntry, setAnimationEnd)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setEventThreshold, TrackEntry, setEventThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getMixingTo, TrackEntry, getMixingTo)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setTrackEnd, TrackEntry, setTrackEnd)
SE_BIND_METHOD_FN(js_keel_spine_TrackEntry_getMixBlend, getMixBlend)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getTrackEnd, TrackEntry, getTrackEnd)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setDelay, TrackEntry, setDelay)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAnimationEnd, TrackEntry, getAnimationEnd)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setAttachmentThreshold, TrackEntry, setAttachmentThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setMixTime, TrackEntry, setMixTime)
SE_BIND_METHOD(js_keel_spine_TrackEntry_isComplete, TrackEntry, isComplete)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getMixingFrom, TrackEntry, getMixingFrom)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setAlpha, TrackEntry, setAlpha)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getDrawOrderThreshold, TrackEntry, getDrawOrderThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getMixTime, TrackEntry, getMixTime)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setTrackTime, TrackEntry, setTrackTime)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setMixDuration, TrackEntry, setMixDuration)
SE_BIND_METHOD(js_keel_spine_TrackEntry_resetRotationDirections, TrackEntry, resetRotationDirections)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setHoldPrevious, TrackEntry, setHoldPrevious)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getLoop, TrackEntry, getLoop)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getTrackTime, TrackEntry, getTrackTime)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAnimationStart, TrackEntry, getAnimationStart)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAnimationLast, TrackEntry, getAnimationLast)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setAnimationStart, TrackEntry, setAnimationStart)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setLoop, TrackEntry, setLoop)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getTrackIndex, TrackEntry, getTrackIndex)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getTimeScale, TrackEntry, getTimeScale)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getDelay, TrackEntry, getDelay)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAnimation, TrackEntry, getAnimation)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getHoldPrevious, TrackEntry, getHoldPrevious)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAnimationTime, TrackEntry, getAnimationTime)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getEventThreshold, TrackEntry, getEventThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setDrawOrderThreshold, TrackEntry, setDrawOrderThreshold)
SE_BIND_METHOD(js_keel_spine_TrackEntry_setAnimationLast, TrackEntry, setAnimationLast)
SE_BIND_METHOD(js_keel_spine_TrackEntry_getAlpha, TrackEntry, getAlpha)
SE_BIND_METHOD_FN(js_keel_spine_TrackEntry_setMixBlend, setMixBlend)

} // namespace

// A member of the table under its script name.
#define JSB_SPINE_ANIMATION_MEMBER(Class, name)                                                                \
    { #name, _SE(js_keel_spine_##Class##_##name) }

// Registers "Animation" with its five methods. The class and prototype go into this class's
// globals from the module header.
bool js_register_keel_spine_Animation(se::Object* ns) {
    return jsb_spine_register<Animation>(ns,
                                         {"Animation",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          {},
                                          {
                                              JSB_SPINE_ANIMATION_MEMBER(Animation, getTimelines),
                                              JSB_SPINE_ANIMATION_MEMBER(Animation, hasTimeline),
                                              JSB_SPINE_ANIMATION_MEMBER(Animation, getName),
                                              JSB_SPINE_ANIMATION_MEMBER(Animation, getDuration),
                                              JSB_SPINE_ANIMATION_MEMBER(Animation, setDuration),
                                          }},
                                         &jsb_spine_Animation_class, &jsb_spine_Animation_proto);
}

// setMix is one script name that covers both overloads, one taking animation objects and one
// taking animation names.
bool js_register_keel_spine_AnimationStateData(se::Object* ns) {
    return jsb_spine_register<AnimationStateData>(ns,
                                                  {"AnimationStateData",
                                                   nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   {},
                                                   {
                                                       JSB_SPINE_ANIMATION_MEMBER(AnimationStateData, getMix),
                                                       JSB_SPINE_ANIMATION_MEMBER(AnimationStateData, getDefaultMix),
                                                       JSB_SPINE_ANIMATION_MEMBER(AnimationStateData, setMix),
                                                       JSB_SPINE_ANIMATION_MEMBER(AnimationStateData, setDefaultMix),
                                                       JSB_SPINE_ANIMATION_MEMBER(AnimationStateData, getSkeletonData),
                                                   }},
                                                  &jsb_spine_AnimationStateData_class,
                                                  &jsb_spine_AnimationStateData_proto);
}

// setAnimation and addAnimation each cover an object overload and a name overload. The
// listener-running calls go through the StateCall helpers above.
bool js_register_keel_spine_AnimationState(se::Object* ns) {
    return jsb_spine_register<AnimationState>(ns,
                                              {"AnimationState",
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               {},
                                               {
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, getData),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, addAnimation),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, setEmptyAnimations),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, getCurrent),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, enableQueue),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, clearTracks),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, update),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, disableQueue),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, setEmptyAnimation),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, setTimeScale),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, getTracks),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, clearTrack),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, setAnimation),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, addEmptyAnimation),
                                                   JSB_SPINE_ANIMATION_MEMBER(AnimationState, getTimeScale),
                                               }},
                                              &jsb_spine_AnimationState_class, &jsb_spine_AnimationState_proto);
}

// getMixBlend and setMixBlend use the free functions above, which pass the blend mode as an
// unsigned number. The other members bind to TrackEntry methods of the same name.
bool js_register_keel_spine_TrackEntry(se::Object* ns) {
    return jsb_spine_register<TrackEntry>(ns,
                                          {"TrackEntry",
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           {},
                                           {
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getNext),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAttachmentThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setTimeScale),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getMixDuration),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setAnimationEnd),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setEventThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getMixingTo),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setTrackEnd),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getMixBlend),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getTrackEnd),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setDelay),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAnimationEnd),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setAttachmentThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setMixTime),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, isComplete),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getMixingFrom),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setAlpha),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getDrawOrderThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getMixTime),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setTrackTime),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setMixDuration),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, resetRotationDirections),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setHoldPrevious),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getLoop),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getTrackTime),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAnimationStart),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAnimationLast),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setAnimationStart),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setLoop),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getTrackIndex),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getTimeScale),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getDelay),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAnimation),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getHoldPrevious),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAnimationTime),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getEventThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setDrawOrderThreshold),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setAnimationLast),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, getAlpha),
                                               JSB_SPINE_ANIMATION_MEMBER(TrackEntry, setMixBlend),
                                           }},
                                          &jsb_spine_TrackEntry_class, &jsb_spine_TrackEntry_proto);
}

#undef JSB_SPINE_ANIMATION_MEMBER
