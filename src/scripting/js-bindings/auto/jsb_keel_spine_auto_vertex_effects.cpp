// The vertex effects: "VertexEffect" with its jitter and swirl kinds, and
// "VertexEffectDelegate", the engine object that owns one and hands it to
// skeleton renderers.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "editor-support/spine/VertexEffect.h"

using spine::JitterVertexEffect;
using spine::SwirlVertexEffect;
using spine::VertexEffectDelegate;

namespace {

// Each SE_BIND_METHOD line makes a script-callable wrapper, named by its first argument, for the
// given member function of the given native class. The wrappers stay inside this unnamed
// namespace. They reach scripts only through the method tables of the registration functions
// below, under the native member's own name; for example,
// js_keel_spine_JitterVertexEffect_setJitterX is listed as "setJitterX".
SE_BIND_METHOD(js_keel_spine_JitterVertexEffect_setJitterX, JitterVertexEffect, setJitterX)
SE_BIND_METHOD(js_keel_spine_JitterVertexEffect_setJitterY, JitterVertexEffect, setJitterY)
SE_BIND_METHOD(js_keel_spine_JitterVertexEffect_getJitterX, JitterVertexEffect, getJitterX)
SE_BIND_METHOD(js_keel_spine_JitterVertexEffect_getJitterY, JitterVertexEffect, getJitterY)

SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setRadius, SwirlVertexEffect, setRadius)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getAngle, SwirlVertexEffect, getAngle)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getCenterY, SwirlVertexEffect, getCenterY)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getCenterX, SwirlVertexEffect, getCenterX)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setAngle, SwirlVertexEffect, setAngle)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setWorldX, SwirlVertexEffect, setWorldX)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setWorldY, SwirlVertexEffect, setWorldY)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getWorldY, SwirlVertexEffect, getWorldY)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getWorldX, SwirlVertexEffect, getWorldX)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setCenterY, SwirlVertexEffect, setCenterY)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_setCenterX, SwirlVertexEffect, setCenterX)
SE_BIND_METHOD(js_keel_spine_SwirlVertexEffect_getRadius, SwirlVertexEffect, getRadius)

SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_getEffectType, VertexEffectDelegate, getEffectType)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_initSwirlWithPowOut, VertexEffectDelegate, initSwirlWithPowOut)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_initSwirlWithPow, VertexEffectDelegate, initSwirlWithPow)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_initJitter, VertexEffectDelegate, initJitter)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_getSwirlVertexEffect, VertexEffectDelegate, getSwirlVertexEffect)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_getVertexEffect, VertexEffectDelegate, getVertexEffect)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_getJitterVertexEffect, VertexEffectDelegate, getJitterVertexEffect)
SE_BIND_METHOD(js_keel_spine_VertexEffectDelegate_clear, VertexEffectDelegate, clear)

SE_BIND_RELEASE_LATER_FINALIZER(js_keel_spine_VertexEffectDelegate_finalize, VertexEffectDelegate)
SE_BIND_CTOR_DEFAULT(js_keel_spine_VertexEffectDelegate_constructor, jsb_spine_VertexEffectDelegate_class,
                     js_keel_spine_VertexEffectDelegate_finalize, VertexEffectDelegate)

} // namespace

// The shared "VertexEffect" base is declared through the runtime-class macro with nullptr as its
// second argument. JitterVertexEffect and SwirlVertexEffect both pass jsb_spine_VertexEffect_proto
// as their parent prototype, so whatever that pointer holds when they register is what they
// inherit from.
JSB_SPINE_RUNTIME_CLASS(VertexEffect, nullptr)

bool js_register_keel_spine_JitterVertexEffect(se::Object* ns) {
    // Jitter is registered with both its constructor and finalizer slots set to nullptr. A script
    // reaches a jitter effect through VertexEffectDelegate's getJitterVertexEffect. The class and
    // prototype that are made are written through the two pointer arguments, and the result of
    // jsb_spine_register is returned unchanged.
    return jsb_spine_register<JitterVertexEffect>(
        ns,
        {"JitterVertexEffect",
         jsb_spine_VertexEffect_proto,
         nullptr,
         nullptr,
         {},
         {
             {"setJitterX", _SE(js_keel_spine_JitterVertexEffect_setJitterX)},
             {"setJitterY", _SE(js_keel_spine_JitterVertexEffect_setJitterY)},
             {"getJitterX", _SE(js_keel_spine_JitterVertexEffect_getJitterX)},
             {"getJitterY", _SE(js_keel_spine_JitterVertexEffect_getJitterY)},
         }},
        &jsb_spine_JitterVertexEffect_class, &jsb_spine_JitterVertexEffect_proto);
}

bool js_register_keel_spine_SwirlVertexEffect(se::Object* ns) {
    // Swirl uses the same layout as jitter: the VertexEffect prototype as parent and no
    // constructor or finalizer. It has twelve accessors, one getter and one setter each for
    // radius, angle, centerX, centerY, worldX and worldY. The table lists them in no particular
    // order, and each script name equals the native member's name.
    return jsb_spine_register<SwirlVertexEffect>(
        ns,
        {"SwirlVertexEffect",
         jsb_spine_VertexEffect_proto,
         nullptr,
         nullptr,
         {},
         {
             {"setRadius", _SE(js_keel_spine_SwirlVertexEffect_setRadius)},
             {"getAngle", _SE(js_keel_spine_SwirlVertexEffect_getAngle)},
             {"getCenterY", _SE(js_keel_spine_SwirlVertexEffect_getCenterY)},
             {"getCenterX", _SE(js_keel_spine_SwirlVertexEffect_getCenterX)},
             {"setAngle", _SE(js_keel_spine_SwirlVertexEffect_setAngle)},
             {"setWorldX", _SE(js_keel_spine_SwirlVertexEffect_setWorldX)},
             {"setWorldY", _SE(js_keel_spine_SwirlVertexEffect_setWorldY)},
             {"getWorldY", _SE(js_keel_spine_SwirlVertexEffect_getWorldY)},
             {"getWorldX", _SE(js_keel_spine_SwirlVertexEffect_getWorldX)},
             {"setCenterY", _SE(js_keel_spine_SwirlVertexEffect_setCenterY)},
             {"setCenterX", _SE(js_keel_spine_SwirlVertexEffect_setCenterX)},
             {"getRadius", _SE(js_keel_spine_SwirlVertexEffect_getRadius)},
         }},
        &jsb_spine_SwirlVertexEffect_class, &jsb_spine_SwirlVertexEffect_proto);
}

bool js_register_keel_spine_VertexEffectDelegate(se::Object* ns) {
    // Of the three classes, the delegate is the only one registered without a parent and with its
    // own constructor and finalizer. The default constructor builds the native
    // VertexEffectDelegate, and the finalizer comes from SE_BIND_RELEASE_LATER_FINALIZER. Its
    // eight methods keep their native names; getJitterVertexEffect and getSwirlVertexEffect are
    // how scripts obtain the two effect classes above.
    return jsb_spine_register<VertexEffectDelegate>(
        ns,
        {"VertexEffectDelegate",
         nullptr,
         _SE(js_keel_spine_VertexEffectDelegate_constructor),
         _SE(js_keel_spine_VertexEffectDelegate_finalize),
         {},
         {
             {"getEffectType", _SE(js_keel_spine_VertexEffectDelegate_getEffectType)},
             {"initSwirlWithPowOut", _SE(js_keel_spine_VertexEffectDelegate_initSwirlWithPowOut)},
             {"initSwirlWithPow", _SE(js_keel_spine_VertexEffectDelegate_initSwirlWithPow)},
             {"initJitter", _SE(js_keel_spine_VertexEffectDelegate_initJitter)},
             {"getSwirlVertexEffect", _SE(js_keel_spine_VertexEffectDelegate_getSwirlVertexEffect)},
             {"getVertexEffect", _SE(js_keel_spine_VertexEffectDelegate_getVertexEffect)},
             {"getJitterVertexEffect", _SE(js_keel_spine_VertexEffectDelegate_getJitterVertexEffect)},
             {"clear", _SE(js_keel_spine_VertexEffectDelegate_clear)},
         }},
        &jsb_spine_VertexEffectDelegate_class, &jsb_spine_VertexEffectDelegate_proto);
}
