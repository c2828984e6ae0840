// The engine's cached skeletons: the player of cached frames and the
// manager of the caches shared by uuid.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <string>
#include <typeinfo>

#include "editor-support/spine-support/AttachUtilBase.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"

using spine::SkeletonCacheAnimation;
using spine::SkeletonCacheMgr;

namespace {

// The cache manager.

// A cache has no script class: the scripts get null (the manager keeps the
// cache all the same).
se::Value buildSkeletonCache(SkeletonCacheMgr* self, const std::string& uuid) {
    // Binds two engine types for scripts. SkeletonCacheAnimation is a constructible player with a
    // release-later finalizer. SkeletonCacheMgr is a singleton that scripts obtain through the
    // static getInstance and end through destroyInstance. The manager's buildSkeletonCache goes
    // through a free function because the cache it builds has no script class, and destroyInstance
    // goes through destroyCacheManager, which unbinds any live script wrapper before the singleton
    // is destroyed. The player's setAttachment and setSkin are bound through casts that pin one
    // overload each.
    spine::SkeletonCache* cache = self->buildSkeletonCache(uuid);
    // typeid on *cache reads the object's dynamic type, which needs a non-null pointer, so a
    // failed build skips the report. Either way the script gets null back, so it cannot tell a
    // built cache from a failed one.
    if (cache != nullptr) {
        jsb_report_classless_native(typeid(*cache).name());
    }
    // Returned in every case. A script that later needs to act on the cache goes back to the
    // manager by uuid, for example calling removeSkeletonCache with the same uuid it built with.
    return se::Value::Null;
}

// The manager goes; a script object bound to it is unbound first, so its
// calls report an invalid native object instead of reaching freed memory.
void destroyCacheManager() {
    // The map is keyed by native address, so the singleton's address is the only link from the
    // manager to its script wrapper. It has to be read before the manager is destroyed.
    void* manager = SkeletonCacheMgr::getInstance();
    auto it = se::NativePtrToObjectMap::find(manager);
    // Only a wrapper whose binding is still live is detached here. When the lookup misses or the
    // binding has already been collected, the block is skipped and only the destruction below
    // runs.
    if (it != se::NativePtrToObjectMap::end() && !it->second->_isBindingCollected()) {
        se::Object* object = it->second;
        // The map entry is removed first, so nothing can look up this address and find the wrapper
        // again. Without this, a later manager created at the same address would be matched to the
        // stale script object.
        se::NativePtrToObjectMap::erase(it);
        // Leaves the script object in place for any script that still holds it, but with no native
        // pointer behind it.
        object->clearPrivateData(false);
        // The reference a bound wrapper gives back when its binding ends.
        object->decRef();
    }
    // Destruction comes last, so no script call can reach the manager between the unbinding and
    // the free.
    SkeletonCacheMgr::destroyInstance();
}

// removeSkeletonCache maps straight onto the member, while buildSkeletonCache goes through the
// free function above, whose first parameter receives the native manager. The statics bind
// destroyInstance to destroyCacheManager rather than to the manager's own destroyInstance, so
// scripts cannot skip the unbinding step.
SE_BIND_METHOD(js_keel_spine_SkeletonCacheMgr_removeSkeletonCache, SkeletonCacheMgr, removeSkeletonCache)
SE_BIND_METHOD_FN(js_keel_spine_SkeletonCacheMgr_buildSkeletonCache, buildSkeletonCache)
SE_BIND_STATIC(js_keel_spine_SkeletonCacheMgr_destroyInstance, destroyCacheManager)
SE_BIND_STATIC(js_keel_spine_SkeletonCacheMgr_getInstance, SkeletonCacheMgr::getInstance)
// No constructor makes a manager, so this never deletes one.
SE_BIND_DELETE_LATER_FINALIZER(js_keel_spine_SkeletonCacheMgr_finalize, SkeletonCacheMgr)

// The player.

constexpr auto kSetAttachment = static_cast<bool (SkeletonCacheAnimation::*)(const std::string&, const std::string&)>(
    &SkeletonCacheAnimation::setAttachment);
// Like kSetAttachment above it, this cast fixes one signature, taking the skin name as a const
// std::string&, so SE_BIND_METHOD_OVERLOADS gets one definite member pointer. Any other setSkin
// form stays out of reach of scripts.
constexpr auto kSetSkin =
    static_cast<void (SkeletonCacheAnimation::*)(const std::string&)>(&SkeletonCacheAnimation::setSkin);

// Each macro makes one script callback that calls the named SkeletonCacheAnimation member. Unlike
// the bone bindings, the registration table below spells every script name out by hand, so adding
// or renaming a binding here needs a matching edit in that table.
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setUseTint, SkeletonCacheAnimation, setUseTint)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setTimeScale, SkeletonCacheAnimation, setTimeScale)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_findAnimation, SkeletonCacheAnimation, findAnimation)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setAttachUtil, SkeletonCacheAnimation, setAttachUtil)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_paused, SkeletonCacheAnimation, paused)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_destroy, SkeletonCacheAnimation, destroy)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonCacheAnimation_setAttachment, kSetAttachment)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setAnimation, SkeletonCacheAnimation, setAnimation)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setBonesToSetupPose, SkeletonCacheAnimation, setBonesToSetupPose)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_onEnable, SkeletonCacheAnimation, onEnable)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setStartListener, SkeletonCacheAnimation, setStartListener)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setEffect, SkeletonCacheAnimation, setEffect)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_isOpacityModifyRGB, SkeletonCacheAnimation, isOpacityModifyRGB)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setToSetupPose, SkeletonCacheAnimation, setToSetupPose)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setOpacityModifyRGB, SkeletonCacheAnimation, setOpacityModifyRGB)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setSlotsToSetupPose, SkeletonCacheAnimation, setSlotsToSetupPose)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setEndListener, SkeletonCacheAnimation, setEndListener)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_beginSchedule, SkeletonCacheAnimation, beginSchedule)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_updateAllAnimationCache, SkeletonCacheAnimation,
               updateAllAnimationCache)
SE_BIND_METHOD_DEFAULTS(js_keel_spine_SkeletonCacheAnimation_addAnimation, SkeletonCacheAnimation, addAnimation, 2,
                        0.0f)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_update, SkeletonCacheAnimation, update)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_getAttachment, SkeletonCacheAnimation, getAttachment)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setCompleteListener, SkeletonCacheAnimation, setCompleteListener)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_updateAnimationCache, SkeletonCacheAnimation,
               updateAnimationCache)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_getTimeScale, SkeletonCacheAnimation, getTimeScale)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_findBone, SkeletonCacheAnimation, findBone)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_onDisable, SkeletonCacheAnimation, onDisable)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setColor, SkeletonCacheAnimation, setColor)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_bindNodeProxy, SkeletonCacheAnimation, bindNodeProxy)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_setBatchEnabled, SkeletonCacheAnimation, setBatchEnabled)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonCacheAnimation_setSkin, kSetSkin)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_findSlot, SkeletonCacheAnimation, findSlot)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_getSkeleton, SkeletonCacheAnimation, getSkeleton)
SE_BIND_METHOD(js_keel_spine_SkeletonCacheAnimation_stopSchedule, SkeletonCacheAnimation, stopSchedule)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_SkeletonCacheAnimation_finalize, SkeletonCacheAnimation)
// The uuid of registered skeleton data and whether to share its cache; both
// must be given.
SE_BIND_CTOR_FORM(js_keel_spine_SkeletonCacheAnimation_constructor, jsb_spine_SkeletonCacheAnimation_class,
                  js_keel_spine_SkeletonCacheAnimation_finalize,
                  (jsb::newNative<SkeletonCacheAnimation, std::string, bool>))

} // namespace

// Registers the player in ns. It is the only class in this file with a constructor, so scripts
// create it with new, passing a uuid and the share flag. The finalizer passed here is the same
// callback handed to the constructor form above, so objects made by new and the class share one
// finalizer.
bool js_register_keel_spine_SkeletonCacheAnimation(se::Object* ns) {
    // The description stops after the instance methods, six fields in all, so the player registers
    // no statics. The second field and the empty fifth list match the other registrations.
    return jsb_spine_register<SkeletonCacheAnimation>(
        ns,
        {"SkeletonCacheAnimation",
         nullptr,
         _SE(js_keel_spine_SkeletonCacheAnimation_constructor),
         _SE(js_keel_spine_SkeletonCacheAnimation_finalize),
         {},
         {
             {"setUseTint", _SE(js_keel_spine_SkeletonCacheAnimation_setUseTint)},
             {"setTimeScale", _SE(js_keel_spine_SkeletonCacheAnimation_setTimeScale)},
             {"findAnimation", _SE(js_keel_spine_SkeletonCacheAnimation_findAnimation)},
             {"setAttachUtil", _SE(js_keel_spine_SkeletonCacheAnimation_setAttachUtil)},
             {"paused", _SE(js_keel_spine_SkeletonCacheAnimation_paused)},
             {"destroy", _SE(js_keel_spine_SkeletonCacheAnimation_destroy)},
             {"setAttachment", _SE(js_keel_spine_SkeletonCacheAnimation_setAttachment)},
             {"setAnimation", _SE(js_keel_spine_SkeletonCacheAnimation_setAnimation)},
             {"setBonesToSetupPose", _SE(js_keel_spine_SkeletonCacheAnimation_setBonesToSetupPose)},
             {"onEnable", _SE(js_keel_spine_SkeletonCacheAnimation_onEnable)},
             {"setStartListener", _SE(js_keel_spine_SkeletonCacheAnimation_setStartListener)},
             {"setEffect", _SE(js_keel_spine_SkeletonCacheAnimation_setEffect)},
             {"isOpacityModifyRGB", _SE(js_keel_spine_SkeletonCacheAnimation_isOpacityModifyRGB)},
             {"setToSetupPose", _SE(js_keel_spine_SkeletonCacheAnimation_setToSetupPose)},
             {"setOpacityModifyRGB", _SE(js_keel_spine_SkeletonCacheAnimation_setOpacityModifyRGB)},
             {"setSlotsToSetupPose", _SE(js_keel_spine_SkeletonCacheAnimation_setSlotsToSetupPose)},
             {"setEndListener", _SE(js_keel_spine_SkeletonCacheAnimation_setEndListener)},
             {"beginSchedule", _SE(js_keel_spine_SkeletonCacheAnimation_beginSchedule)},
             {"updateAllAnimationCache", _SE(js_keel_spine_SkeletonCacheAnimation_updateAllAnimationCache)},
             {"addAnimation", _SE(js_keel_spine_SkeletonCacheAnimation_addAnimation)},
             {"update", _SE(js_keel_spine_SkeletonCacheAnimation_update)},
             {"getAttachment", _SE(js_keel_spine_SkeletonCacheAnimation_getAttachment)},
             {"setCompleteListener", _SE(js_keel_spine_SkeletonCacheAnimation_setCompleteListener)},
             {"updateAnimationCache", _SE(js_keel_spine_SkeletonCacheAnimation_updateAnimationCache)},
             {"getTimeScale", _SE(js_keel_spine_SkeletonCacheAnimation_getTimeScale)},
             {"findBone", _SE(js_keel_spine_SkeletonCacheAnimation_findBone)},
             {"onDisable", _SE(js_keel_spine_SkeletonCacheAnimation_onDisable)},
             {"setColor", _SE(js_keel_spine_SkeletonCacheAnimation_setColor)},
             {"bindNodeProxy", _SE(js_keel_spine_SkeletonCacheAnimation_bindNodeProxy)},
             {"setBatchEnabled", _SE(js_keel_spine_SkeletonCacheAnimation_setBatchEnabled)},
             {"setSkin", _SE(js_keel_spine_SkeletonCacheAnimation_setSkin)},
             {"findSlot", _SE(js_keel_spine_SkeletonCacheAnimation_findSlot)},
             {"getSkeleton", _SE(js_keel_spine_SkeletonCacheAnimation_getSkeleton)},
             {"stopSchedule", _SE(js_keel_spine_SkeletonCacheAnimation_stopSchedule)},
         }},
        &jsb_spine_SkeletonCacheAnimation_class, &jsb_spine_SkeletonCacheAnimation_proto);
}

// Registers the manager with a finalizer but no constructor. Scripts reach the manager through the
// getInstance static and end it through destroyInstance, which runs destroyCacheManager above.
bool js_register_keel_spine_SkeletonCacheMgr(se::Object* ns) {
    // The seventh field carries the two statics. removeSkeletonCache and buildSkeletonCache are
    // instance methods, so scripts call them on the object getInstance returns.
    return jsb_spine_register<SkeletonCacheMgr>(
        ns,
        {"SkeletonCacheMgr",
         nullptr,
         nullptr,
         _SE(js_keel_spine_SkeletonCacheMgr_finalize),
         {},
         {
             {"removeSkeletonCache", _SE(js_keel_spine_SkeletonCacheMgr_removeSkeletonCache)},
             {"buildSkeletonCache", _SE(js_keel_spine_SkeletonCacheMgr_buildSkeletonCache)},
         },
         {
             {"destroyInstance", _SE(js_keel_spine_SkeletonCacheMgr_destroyInstance)},
             {"getInstance", _SE(js_keel_spine_SkeletonCacheMgr_getInstance)},
         }},
        &jsb_spine_SkeletonCacheMgr_class, &jsb_spine_SkeletonCacheMgr_proto);
}
