// The engine's real-time skeletons: "SkeletonAnimation" and its parent, the
// renderer class first registered as "Skeleton".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <string>

#include "editor-support/spine-support/AttachUtilBase.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"
#include "scripting/js-bindings/manual/jsb_global.h"

using spine::SkeletonAnimation;
using spine::SkeletonRenderer;
using spine::TrackEntry;

namespace {

// The renderer.

// Loading from files: with two arguments at the scale 1.
void initWithJsonFiles(SkeletonRenderer* self, const std::string& skeletonFile, const std::string& atlasFile) {
    // Forwards to the three-argument member, so the two-argument script form and the scaled form
    // both end in the same loader; the only difference is the fixed scale.
    self->initWithJsonFile(skeletonFile, atlasFile, 1);
}
// Same shape as initWithJsonFiles, for the binary loader: the skeleton file and the atlas file
// pass through unchanged and the scale is fixed. A call with two strings therefore behaves like
// one with a third argument of 1.
void initWithBinaryFiles(SkeletonRenderer* self, const std::string& skeletonFile, const std::string& atlasFile) {
    self->initWithBinaryFile(skeletonFile, atlasFile, 1);
}
// The cast names one overload by its full type: two strings and a float scale. The address then
// stands for a single member, whatever other initWithJsonFile forms the class declares. It is the
// scaled form listed beside initWithJsonFiles in the overload binding below, the one reached when
// a script passes a third argument.
constexpr auto kInitWithJsonFilesScaled =
    static_cast<void (SkeletonRenderer::*)(const std::string&, const std::string&, float)>(
        &SkeletonRenderer::initWithJsonFile);
// Same selection for the binary loader: the form taking two file paths and a float scale. It is
// paired below with initWithBinaryFiles as the scale-1 form.
constexpr auto kInitWithBinaryFilesScaled =
    static_cast<void (SkeletonRenderer::*)(const std::string&, const std::string&, float)>(
        &SkeletonRenderer::initWithBinaryFile);
// The setAttachment taken here is the form with two strings that returns bool. It is the only form
// given to the overload binding below, so no other member form is reached through that callback.
constexpr auto kRendererSetAttachment =
    static_cast<bool (SkeletonRenderer::*)(const std::string&, const std::string&)>(&SkeletonRenderer::setAttachment);
// setSkin by name: the cast keeps the single-string form, which is the only one listed for the
// script's setSkin.
constexpr auto kRendererSetSkin = static_cast<void (SkeletonRenderer::*)(const std::string&)>(&SkeletonRenderer::setSkin);

// Each SE_BIND_METHOD line defines the callback whose name the table in
// js_register_keel_spine_SkeletonRenderer passes through _SE; its third argument is the
// SkeletonRenderer member that gets called. The free functions and casts from above enter through
// the OVERLOADS forms instead. initWithSkeleton's DEFAULTS entry pairs 1 with three false values,
// the same shape as the constructor forms further down: a skeleton alone, or a skeleton followed
// by up to three flags.
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setUseTint, SkeletonRenderer, setUseTint)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setTimeScale, SkeletonRenderer, setTimeScale)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_render, SkeletonRenderer, render)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_initWithUUID, SkeletonRenderer, initWithUUID)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setAttachUtil, SkeletonRenderer, setAttachUtil)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setOpacityModifyRGB, SkeletonRenderer, setOpacityModifyRGB)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_paused, SkeletonRenderer, paused)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_destroy, SkeletonRenderer, destroy)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonRenderer_setAttachment, kRendererSetAttachment)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setBonesToSetupPose, SkeletonRenderer, setBonesToSetupPose)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_onEnable, SkeletonRenderer, onEnable)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setEffect, SkeletonRenderer, setEffect)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_stopSchedule, SkeletonRenderer, stopSchedule)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_isOpacityModifyRGB, SkeletonRenderer, isOpacityModifyRGB)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setDebugSlotsEnabled, SkeletonRenderer, setDebugSlotsEnabled)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonRenderer_initWithJsonFile, initWithJsonFiles, kInitWithJsonFilesScaled)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setToSetupPose, SkeletonRenderer, setToSetupPose)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setSlotsToSetupPose, SkeletonRenderer, setSlotsToSetupPose)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonRenderer_initWithBinaryFile, initWithBinaryFiles,
                         kInitWithBinaryFilesScaled)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonRenderer_initWithSkeleton, SkeletonRenderer, initWithSkeleton, 1, false,
                        false, false)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_getBoundingBox, SkeletonRenderer, getBoundingBox)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_getDebugData, SkeletonRenderer, getDebugData)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_findBone, SkeletonRenderer, findBone)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_update, SkeletonRenderer, update)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_getAttachment, SkeletonRenderer, getAttachment)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setDebugMeshEnabled, SkeletonRenderer, setDebugMeshEnabled)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_beginSchedule, SkeletonRenderer, beginSchedule)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_initialize, SkeletonRenderer, initialize)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setDebugBonesEnabled, SkeletonRenderer, setDebugBonesEnabled)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_getTimeScale, SkeletonRenderer, getTimeScale)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setSlotsRange, SkeletonRenderer, setSlotsRange)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_onDisable, SkeletonRenderer, onDisable)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setColor, SkeletonRenderer, setColor)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_bindNodeProxy, SkeletonRenderer, bindNodeProxy)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setBatchEnabled, SkeletonRenderer, setBatchEnabled)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonRenderer_setSkin, kRendererSetSkin)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_findSlot, SkeletonRenderer, findSlot)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_updateWorldTransform, SkeletonRenderer, updateWorldTransform)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_getSkeleton, SkeletonRenderer, getSkeleton)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setVertexEffectDelegate, SkeletonRenderer, setVertexEffectDelegate)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_SkeletonRenderer_finalize, SkeletonRenderer)
// By count, then by what the arguments convert to: a skeleton (and who
// owns what), or a skeleton file with an atlas or an atlas file (and a
// scale).
SE_BIND_CTOR_FORMS(js_keel_spine_SkeletonRenderer_constructor, jsb_spine_SkeletonRenderer_class,
                   js_keel_spine_SkeletonRenderer_finalize, jsb::newNative<SkeletonRenderer>,
                   (jsb::newNative<SkeletonRenderer, spine::Skeleton*>),
                   (jsb::newNative<SkeletonRenderer, spine::Skeleton*, bool>),
                   (jsb::newNative<SkeletonRenderer, std::string, spine::Atlas*>),
                   (jsb::newNative<SkeletonRenderer, std::string, std::string>),
                   (jsb::newNative<SkeletonRenderer, spine::Skeleton*, bool, bool>),
                   (jsb::newNative<SkeletonRenderer, std::string, spine::Atlas*, float>),
                   (jsb::newNative<SkeletonRenderer, std::string, std::string, float>),
                   (jsb::newNative<SkeletonRenderer, spine::Skeleton*, bool, bool, bool>))

// The animation.

// Per-entry listeners: the entry is checked first (a bound entry, never
// null), so a refused call links no function to the animation.
#define JSB_SPINE_TRACK_LISTENER(setter, Listener)                                                             \
    void setter(SkeletonAnimation* self, jsb::Required<TrackEntry> entry,                                      \
                const SkeletonAnimation::Listener& listener) {                                                 \
        self->setter(entry.ptr, listener);                                                                     \
    }
JSB_SPINE_TRACK_LISTENER(setTrackStartListener, StartListener)
JSB_SPINE_TRACK_LISTENER(setTrackInterruptListener, InterruptListener)
JSB_SPINE_TRACK_LISTENER(setTrackEndListener, EndListener)
JSB_SPINE_TRACK_LISTENER(setTrackDisposeListener, DisposeListener)
JSB_SPINE_TRACK_LISTENER(setTrackCompleteListener, CompleteListener)
JSB_SPINE_TRACK_LISTENER(setTrackEventListener, EventListener)
#undef JSB_SPINE_TRACK_LISTENER

// A state needs its data: null is refused.
void setAnimationStateData(SkeletonAnimation* self, jsb::Required<spine::AnimationStateData> stateData) {
    // The member receives only the raw pointer. What it does with ownership, or with any state
    // data set earlier, is up to SkeletonAnimation and not this wrapper.
    self->setAnimationStateData(stateData.ptr);
}

// The create functions give null for files that did not load (the new
// animation goes with the autorelease pool).
SkeletonAnimation* loaded(SkeletonAnimation* animation) {
    // Both tests are needed, and their order matters. A null animation short-circuits before
    // getSkeleton is called on it, and an animation that exists but holds no skeleton is also
    // turned into null. For example, if createWithJsonFile returns an object whose getSkeleton()
    // is null, the caller gets null instead of that object, and the object is not freed here.
    return animation != nullptr && animation->getSkeleton() != nullptr ? animation : nullptr;
}
// Builds the animation at a script-chosen scale. The create call and the filter sit in one
// expression, so no caller ever receives the unfiltered pointer.
SkeletonAnimation* createWithJsonFiles(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    // The scale is handed on as given and only the result is filtered, through loaded, so a failed
    // load and a null return look the same to the caller.
    return loaded(SkeletonAnimation::createWithJsonFile(skeletonFile, atlasFile, scale));
}
SkeletonAnimation* createWithJsonFilesUnscaled(const std::string& skeletonFile, const std::string& atlasFile) {
    // Goes through createWithJsonFiles rather than straight to SkeletonAnimation, so the
    // two-argument form gets the same loaded check as the scaled one, with 1 as the scale.
    return createWithJsonFiles(skeletonFile, atlasFile, 1);
}
SkeletonAnimation* createWithBinaryFiles(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    // Binary counterpart of createWithJsonFiles: the scale passes through unchanged and the result
    // goes through the same loaded filter.
    return loaded(SkeletonAnimation::createWithBinaryFile(skeletonFile, atlasFile, scale));
}
SkeletonAnimation* createWithBinaryFilesUnscaled(const std::string& skeletonFile, const std::string& atlasFile) {
    // Routed through createWithBinaryFiles for the same reason as the JSON form: the null check
    // happens in one place, and the scale 1 is filled in here.
    return createWithBinaryFiles(skeletonFile, atlasFile, 1);
}

// The track listener setters and setAnimationStateData are the free functions above, reached
// through the FN forms with the animation as their first parameter; every other line calls a
// SkeletonAnimation member directly. The DEFAULTS entries pass fill-in values after a number, in
// the same shape as initWithSkeleton's; getCurrent and clearTrack both get 0 as theirs.
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setAnimation, SkeletonAnimation, setAnimation)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_findAnimation, SkeletonAnimation, findAnimation)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackEventListener, setTrackEventListener)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setMix, SkeletonAnimation, setMix)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackStartListener, setTrackStartListener)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonAnimation_addEmptyAnimation, SkeletonAnimation, addEmptyAnimation, 2,
                        0.0f)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setDisposeListener, SkeletonAnimation, setDisposeListener)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackInterruptListener, setTrackInterruptListener)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackCompleteListener, setTrackCompleteListener)
SE_BIND_METHOD_FN(js_keel_spine_SkeletonAnimation_setAnimationStateData, setAnimationStateData)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setEndListener, SkeletonAnimation, setEndListener)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_destroy, SkeletonAnimation, destroy)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_getState, SkeletonAnimation, getState)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setCompleteListener, SkeletonAnimation, setCompleteListener)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackDisposeListener, setTrackDisposeListener)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonAnimation_getCurrent, SkeletonAnimation, getCurrent, 0, 0)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setEventListener, SkeletonAnimation, setEventListener)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setEmptyAnimation, SkeletonAnimation, setEmptyAnimation)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonAnimation_clearTrack, SkeletonAnimation, clearTrack, 0, 0)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setInterruptListener, SkeletonAnimation, setInterruptListener)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonAnimation_addAnimation, SkeletonAnimation, addAnimation, 3, 0.0f)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setEmptyAnimations, SkeletonAnimation, setEmptyAnimations)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_clearTracks, SkeletonAnimation, clearTracks)
SE_BIND_METHOD_FN_IN_ORDER(js_keel_spine_SkeletonAnimation_setTrackEndListener, setTrackEndListener)
SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setStartListener, SkeletonAnimation, setStartListener)

SE_BIND_STATIC_OVERLOADS(js_keel_spine_SkeletonAnimation_createWithBinaryFile, createWithBinaryFilesUnscaled,
                         createWithBinaryFiles)
SE_BIND_STATIC(js_keel_spine_SkeletonAnimation_create, SkeletonAnimation::create)
SE_BIND_STATIC_OVERLOADS(js_keel_spine_SkeletonAnimation_createWithJsonFile, createWithJsonFilesUnscaled,
                         createWithJsonFiles)
SE_BIND_STATIC(js_keel_spine_SkeletonAnimation_setGlobalTimeScale, SkeletonAnimation::setGlobalTimeScale)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_SkeletonAnimation_finalize, SkeletonAnimation)
SE_BIND_CTOR_DEFAULT(js_keel_spine_SkeletonAnimation_constructor, jsb_spine_SkeletonAnimation_class,
                     js_keel_spine_SkeletonAnimation_finalize, SkeletonAnimation)
// "ctor": the constructor for an object of a script subclass. An object
// that has its animation already keeps it: a second call makes nothing.
JSB_RENDERER_CTOR_METHOD(js_keel_spine_SkeletonAnimation_ctor, js_keel_spine_SkeletonAnimation_constructor,
                         jsb_spine_SkeletonAnimation_class, js_keel_spine_SkeletonAnimation_finalize)

} // namespace

// Registers SkeletonRenderer under the script name "Skeleton", with no parent prototype, the
// constructor and release-later finalizer from above, and the method table. The class and the
// prototype are written to jsb_spine_SkeletonRenderer_class and jsb_spine_SkeletonRenderer_proto.
// js_register_keel_spine_SkeletonAnimation then uses that prototype as its parent, so this
// function must run first. The result of jsb_spine_register is returned as is.
bool js_register_keel_spine_SkeletonRenderer(se::Object* ns) {
    // In this table each script name is the same as the member name in the callback it points to,
    // including the OVERLOADS and DEFAULTS callbacks.
    return jsb_spine_register<SkeletonRenderer>(
        ns,
        {"Skeleton",
         nullptr,
         _SE(js_keel_spine_SkeletonRenderer_constructor),
         _SE(js_keel_spine_SkeletonRenderer_finalize),
         {},
         {
             {"setUseTint", _SE(js_keel_spine_SkeletonRenderer_setUseTint)},
             {"setTimeScale", _SE(js_keel_spine_SkeletonRenderer_setTimeScale)},
             {"render", _SE(js_keel_spine_SkeletonRenderer_render)},
             {"initWithUUID", _SE(js_keel_spine_SkeletonRenderer_initWithUUID)},
             {"setAttachUtil", _SE(js_keel_spine_SkeletonRenderer_setAttachUtil)},
             {"setOpacityModifyRGB", _SE(js_keel_spine_SkeletonRenderer_setOpacityModifyRGB)},
             {"paused", _SE(js_keel_spine_SkeletonRenderer_paused)},
             {"destroy", _SE(js_keel_spine_SkeletonRenderer_destroy)},
             {"setAttachment", _SE(js_keel_spine_SkeletonRenderer_setAttachment)},
             {"setBonesToSetupPose", _SE(js_keel_spine_SkeletonRenderer_setBonesToSetupPose)},
             {"onEnable", _SE(js_keel_spine_SkeletonRenderer_onEnable)},
             {"setEffect", _SE(js_keel_spine_SkeletonRenderer_setEffect)},
             {"stopSchedule", _SE(js_keel_spine_SkeletonRenderer_stopSchedule)},
             {"isOpacityModifyRGB", _SE(js_keel_spine_SkeletonRenderer_isOpacityModifyRGB)},
             {"setDebugSlotsEnabled", _SE(js_keel_spine_SkeletonRenderer_setDebugSlotsEnabled)},
             {"initWithJsonFile", _SE(js_keel_spine_SkeletonRenderer_initWithJsonFile)},
             {"setToSetupPose", _SE(js_keel_spine_SkeletonRenderer_setToSetupPose)},
             {"setSlotsToSetupPose", _SE(js_keel_spine_SkeletonRenderer_setSlotsToSetupPose)},
             {"initWithBinaryFile", _SE(js_keel_spine_SkeletonRenderer_initWithBinaryFile)},
             {"initWithSkeleton", _SE(js_keel_spine_SkeletonRenderer_initWithSkeleton)},
             {"getBoundingBox", _SE(js_keel_spine_SkeletonRenderer_getBoundingBox)},
             {"getDebugData", _SE(js_keel_spine_SkeletonRenderer_getDebugData)},
             {"findBone", _SE(js_keel_spine_SkeletonRenderer_findBone)},
             {"update", _SE(js_keel_spine_SkeletonRenderer_update)},
             {"getAttachment", _SE(js_keel_spine_SkeletonRenderer_getAttachment)},
             {"setDebugMeshEnabled", _SE(js_keel_spine_SkeletonRenderer_setDebugMeshEnabled)},
             {"beginSchedule", _SE(js_keel_spine_SkeletonRenderer_beginSchedule)},
             {"initialize", _SE(js_keel_spine_SkeletonRenderer_initialize)},
             {"setDebugBonesEnabled", _SE(js_keel_spine_SkeletonRenderer_setDebugBonesEnabled)},
             {"getTimeScale", _SE(js_keel_spine_SkeletonRenderer_getTimeScale)},
             {"setSlotsRange", _SE(js_keel_spine_SkeletonRenderer_setSlotsRange)},
             {"onDisable", _SE(js_keel_spine_SkeletonRenderer_onDisable)},
             {"setColor", _SE(js_keel_spine_SkeletonRenderer_setColor)},
             {"bindNodeProxy", _SE(js_keel_spine_SkeletonRenderer_bindNodeProxy)},
             {"setBatchEnabled", _SE(js_keel_spine_SkeletonRenderer_setBatchEnabled)},
             {"setSkin", _SE(js_keel_spine_SkeletonRenderer_setSkin)},
             {"findSlot", _SE(js_keel_spine_SkeletonRenderer_findSlot)},
             {"updateWorldTransform", _SE(js_keel_spine_SkeletonRenderer_updateWorldTransform)},
             {"getSkeleton", _SE(js_keel_spine_SkeletonRenderer_getSkeleton)},
             {"setVertexEffectDelegate", _SE(js_keel_spine_SkeletonRenderer_setVertexEffectDelegate)},
         }},
        &jsb_spine_SkeletonRenderer_class, &jsb_spine_SkeletonRenderer_proto);
}

// Registers SkeletonAnimation with jsb_spine_SkeletonRenderer_proto as its parent, so renderer
// methods such as setSkin and findBone come from the parent rather than being listed again. That
// variable is read when this runs, which is why the renderer registration has to come first. The
// value returned by jsb_spine_register is not used, and this function returns true after the
// extend-property call.
bool js_register_keel_spine_SkeletonAnimation(se::Object* ns) {
    // Two script names differ from the members they reach: the complete listeners appear as
    // setTrackCompleteListenerNative and setCompleteListenerNative, while every other listener
    // setter keeps its member's name. "ctor" is listed with the instance methods. The four statics
    // go in the second table, on the class rather than on instances.
    jsb_spine_register<SkeletonAnimation>(
        ns,
        {"SkeletonAnimation",
         jsb_spine_SkeletonRenderer_proto,
         _SE(js_keel_spine_SkeletonAnimation_constructor),
         _SE(js_keel_spine_SkeletonAnimation_finalize),
         {},
         {
             {"setAnimation", _SE(js_keel_spine_SkeletonAnimation_setAnimation)},
             {"findAnimation", _SE(js_keel_spine_SkeletonAnimation_findAnimation)},
             {"setTrackEventListener", _SE(js_keel_spine_SkeletonAnimation_setTrackEventListener)},
             {"setMix", _SE(js_keel_spine_SkeletonAnimation_setMix)},
             {"setTrackStartListener", _SE(js_keel_spine_SkeletonAnimation_setTrackStartListener)},
             {"addEmptyAnimation", _SE(js_keel_spine_SkeletonAnimation_addEmptyAnimation)},
             {"setDisposeListener", _SE(js_keel_spine_SkeletonAnimation_setDisposeListener)},
             {"setTrackInterruptListener", _SE(js_keel_spine_SkeletonAnimation_setTrackInterruptListener)},
             {"setTrackCompleteListenerNative", _SE(js_keel_spine_SkeletonAnimation_setTrackCompleteListener)},
             {"setAnimationStateData", _SE(js_keel_spine_SkeletonAnimation_setAnimationStateData)},
             {"setEndListener", _SE(js_keel_spine_SkeletonAnimation_setEndListener)},
             {"destroy", _SE(js_keel_spine_SkeletonAnimation_destroy)},
             {"getState", _SE(js_keel_spine_SkeletonAnimation_getState)},
             {"setCompleteListenerNative", _SE(js_keel_spine_SkeletonAnimation_setCompleteListener)},
             {"setTrackDisposeListener", _SE(js_keel_spine_SkeletonAnimation_setTrackDisposeListener)},
             {"getCurrent", _SE(js_keel_spine_SkeletonAnimation_getCurrent)},
             {"setEventListener", _SE(js_keel_spine_SkeletonAnimation_setEventListener)},
             {"setEmptyAnimation", _SE(js_keel_spine_SkeletonAnimation_setEmptyAnimation)},
             {"clearTrack", _SE(js_keel_spine_SkeletonAnimation_clearTrack)},
             {"setInterruptListener", _SE(js_keel_spine_SkeletonAnimation_setInterruptListener)},
             {"addAnimation", _SE(js_keel_spine_SkeletonAnimation_addAnimation)},
             {"setEmptyAnimations", _SE(js_keel_spine_SkeletonAnimation_setEmptyAnimations)},
             {"clearTracks", _SE(js_keel_spine_SkeletonAnimation_clearTracks)},
             {"setTrackEndListener", _SE(js_keel_spine_SkeletonAnimation_setTrackEndListener)},
             {"setStartListener", _SE(js_keel_spine_SkeletonAnimation_setStartListener)},
             {"ctor", _SE(js_keel_spine_SkeletonAnimation_ctor)},
         },
         {
             {"createWithBinaryFile", _SE(js_keel_spine_SkeletonAnimation_createWithBinaryFile)},
             {"create", _SE(js_keel_spine_SkeletonAnimation_create)},
             {"createWithJsonFile", _SE(js_keel_spine_SkeletonAnimation_createWithJsonFile)},
             {"setGlobalTimeScale", _SE(js_keel_spine_SkeletonAnimation_setGlobalTimeScale)},
         }},
        &jsb_spine_SkeletonAnimation_class, &jsb_spine_SkeletonAnimation_proto);
    // Called only after the class has been registered, with the script name used in the table
    // above.
    jsb_set_extend_property("spine", "SkeletonAnimation");
    return true;
}
