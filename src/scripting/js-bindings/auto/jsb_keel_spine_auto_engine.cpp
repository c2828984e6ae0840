// The engine's skeleton helpers: the attach utilities and the skeleton data
// manager.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine-support/AttachUtilBase.h"
#include "editor-support/spine-support/CacheModeAttachUtil.h"
#include "editor-support/spine-support/RealTimeAttachUtil.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/Skeleton.h"
#include "renderer/scene/NodeProxy.h"

using spine::CacheModeAttachUtil;
using spine::RealTimeAttachUtil;
using spine::SkeletonDataMgr;

namespace {

// Bound once, on the base class. Both attach utilities are registered with AttachUtilBase's
// prototype as their parent, so their script objects reach this method through the prototype
// chain.
SE_BIND_METHOD(js_keel_spine_AttachUtilBase_associateAttachedNode, spine::AttachUtilBase, associateAttachedNode)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_RealTimeAttachUtil_finalize, RealTimeAttachUtil)
SE_BIND_CTOR_DEFAULT(js_keel_spine_RealTimeAttachUtil_constructor, jsb_spine_RealTimeAttachUtil_class,
                     js_keel_spine_RealTimeAttachUtil_finalize, RealTimeAttachUtil)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_CacheModeAttachUtil_finalize, CacheModeAttachUtil)
SE_BIND_CTOR_DEFAULT(js_keel_spine_CacheModeAttachUtil_constructor, jsb_spine_CacheModeAttachUtil_class,
                     js_keel_spine_CacheModeAttachUtil_finalize, CacheModeAttachUtil)

SE_BIND_METHOD(js_keel_spine_SkeletonDataMgr_setDestroyCallback, SkeletonDataMgr, setDestroyCallback)
SE_BIND_STATIC(js_keel_spine_SkeletonDataMgr_getInstance, SkeletonDataMgr::getInstance)

// A manager made by a script `new` is the script object's; the process-wide
// one is never deleted by a finalizer.
SE_BIND_DELETE_LATER_FINALIZER(js_keel_spine_SkeletonDataMgr_finalize, SkeletonDataMgr)
SE_BIND_CTOR_DEFAULT(js_keel_spine_SkeletonDataMgr_constructor, jsb_spine_SkeletonDataMgr_class,
                     js_keel_spine_SkeletonDataMgr_finalize, SkeletonDataMgr)

} // namespace

// The base has no constructor or finalizer of its own. Its prototype must be set before the two
// utilities below register, since each reads it as its parent.
bool js_register_keel_spine_AttachUtilBase(se::Object* ns) {
    return jsb_spine_register<spine::AttachUtilBase>(
        ns,
        {"AttachUtilBase",
         nullptr,
         nullptr,
         nullptr,
         {},
         {
             {"associateAttachedNode", _SE(js_keel_spine_AttachUtilBase_associateAttachedNode)},
         }},
        &jsb_spine_AttachUtilBase_class, &jsb_spine_AttachUtilBase_proto);
}

// The short table form leaves properties, functions and statics empty. This utility adds no
// members beyond the base's, only a default constructor and its release-later finalizer.
bool js_register_keel_spine_RealTimeAttachUtil(se::Object* ns) {
    return jsb_spine_register<RealTimeAttachUtil>(
        ns,
        {"RealTimeAttachUtil", jsb_spine_AttachUtilBase_proto, _SE(js_keel_spine_RealTimeAttachUtil_constructor),
         _SE(js_keel_spine_RealTimeAttachUtil_finalize)},
        &jsb_spine_RealTimeAttachUtil_class, &jsb_spine_RealTimeAttachUtil_proto);
}

// Same form as the real-time utility: parented on the base prototype, with its own default
// constructor and release-later finalizer.
bool js_register_keel_spine_CacheModeAttachUtil(se::Object* ns) {
    return jsb_spine_register<CacheModeAttachUtil>(
        ns,
        {"CacheModeAttachUtil", jsb_spine_AttachUtilBase_proto, _SE(js_keel_spine_CacheModeAttachUtil_constructor),
         _SE(js_keel_spine_CacheModeAttachUtil_finalize)},
        &jsb_spine_CacheModeAttachUtil_class, &jsb_spine_CacheModeAttachUtil_proto);
}

// The only class in this file with a static. getInstance goes into the statics list, so it is
// defined on the class object, while setDestroyCallback is defined for instances.
bool js_register_keel_spine_SkeletonDataMgr(se::Object* ns) {
    // Having no script parent, the manager does not depend on the order in which the attach
    // utilities are registered.
    return jsb_spine_register<SkeletonDataMgr>(
        ns,
        {"SkeletonDataMgr",
         nullptr,
         _SE(js_keel_spine_SkeletonDataMgr_constructor),
         _SE(js_keel_spine_SkeletonDataMgr_finalize),
         {},
         {
             {"setDestroyCallback", _SE(js_keel_spine_SkeletonDataMgr_setDestroyCallback)},
         },
         {
             {"getInstance", _SE(js_keel_spine_SkeletonDataMgr_getInstance)},
         }},
        &jsb_spine_SkeletonDataMgr_class, &jsb_spine_SkeletonDataMgr_proto);
}
