// The engine's real-time skeletons: "SkeletonAnimation" and its parent, the
// renderer class first registered as "Skeleton".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <string>

#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Skeleton.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/manual/jsb_global.h"

using spine::SkeletonAnimation;
using spine::SkeletonRenderer;

namespace {

SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_setEffect, SkeletonRenderer, setEffect)
SE_BIND_METHOD(js_keel_spine_SkeletonRenderer_bindNodeProxy, SkeletonRenderer, bindNodeProxy)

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

SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setAnimation, SkeletonAnimation, setAnimation)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_SkeletonAnimation_finalize, SkeletonAnimation)
SE_BIND_CTOR_DEFAULT(js_keel_spine_SkeletonAnimation_constructor, jsb_spine_SkeletonAnimation_class,
                     js_keel_spine_SkeletonAnimation_finalize, SkeletonAnimation)

} // namespace

bool js_register_keel_spine_SkeletonRenderer(se::Object* ns) {
    return jsb_spine_register<SkeletonRenderer>(ns,
                                                {"Skeleton",
                                                 nullptr,
                                                 _SE(js_keel_spine_SkeletonRenderer_constructor),
                                                 _SE(js_keel_spine_SkeletonRenderer_finalize),
                                                 {},
                                                 {
                                                     {"setEffect", _SE(js_keel_spine_SkeletonRenderer_setEffect)},
                                                     {"bindNodeProxy",
                                                      _SE(js_keel_spine_SkeletonRenderer_bindNodeProxy)},
                                                 }},
                                                &jsb_spine_SkeletonRenderer_class, &jsb_spine_SkeletonRenderer_proto);
}

bool js_register_keel_spine_SkeletonAnimation(se::Object* ns) {
    jsb_spine_register<SkeletonAnimation>(ns,
                                          {"SkeletonAnimation",
                                           jsb_spine_SkeletonRenderer_proto,
                                           _SE(js_keel_spine_SkeletonAnimation_constructor),
                                           _SE(js_keel_spine_SkeletonAnimation_finalize),
                                           {},
                                           {
                                               {"setAnimation", _SE(js_keel_spine_SkeletonAnimation_setAnimation)},
                                           }},
                                          &jsb_spine_SkeletonAnimation_class, &jsb_spine_SkeletonAnimation_proto);
    jsb_set_extend_property("spine", "SkeletonAnimation");
    return true;
}
