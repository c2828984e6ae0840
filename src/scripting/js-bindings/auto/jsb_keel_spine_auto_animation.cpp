// "Animation", "AnimationState", "AnimationStateData" and "TrackEntry": the
// runtime's animations and their playing state.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/TrackEntry.h"

JSB_SPINE_RUNTIME_CLASS(Animation, nullptr)
JSB_SPINE_RUNTIME_CLASS(AnimationStateData, nullptr)
JSB_SPINE_RUNTIME_CLASS(AnimationState, nullptr)
JSB_SPINE_RUNTIME_CLASS(TrackEntry, nullptr)
