// Exposes Effect as "EffectNative" and EffectVariant as "EffectVariant", both chained to
// EffectBase's prototype, so EffectBase must be registered first. Both classes share its per-pass
// operations. Arguments naming another effect or variant for copy or setEffect pass through
// jsb::Required. Effect is built with no arguments and EffectVariant with none or one effect; both
// give back their reference when collected.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "EffectNative" (the native Effect) and "EffectVariant".

#include "renderer/core/EffectVariant.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::renderer::Effect;
using keel::renderer::EffectVariant;

namespace {

// --- EffectNative ---

// Copying takes an effect: null is refused, not dereferenced.
void copyEffect(Effect* effect, jsb::Required<Effect> other) {
    effect->copy(*other);
}

SE_BIND_METHOD(js_renderer_Effect_clear, Effect, clear)
SE_BIND_METHOD(js_renderer_Effect_switchTechnique, Effect, switchTechnique)
SE_BIND_METHOD_FN(js_renderer_Effect_copy, copyEffect)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_Effect_finalize, Effect)
JSB_RENDERER_CONSTRUCTOR(js_renderer_Effect_constructor, Effect, jsb_keel_renderer_Effect_class,
                         js_keel_renderer_Effect_finalize)

// --- EffectVariant ---

void setVariantEffect(EffectVariant* variant, jsb::Required<Effect> effect) {
    // Unlike the constructor, which accepts null for no effect, this setter cannot clear the
    // variant's effect, since Required refuses null before the call.
    variant->setEffect(effect.ptr);
}

void copyVariant(EffectVariant* variant, jsb::Required<EffectVariant> other) {
    variant->copy(*other);
}

SE_BIND_METHOD_FN(js_renderer_EffectVariant_setEffect, setVariantEffect)
SE_BIND_METHOD(js_renderer_EffectVariant_updateHash, EffectVariant, updateHash)
SE_BIND_METHOD_FN(js_renderer_EffectVariant_copy, copyVariant)
SE_BIND_METHOD(js_renderer_EffectVariant_getEffect, EffectVariant, getEffect)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_EffectVariant_finalize, EffectVariant)

// No argument, or an effect (null for none). A form whose argument does not
// convert is passed over like one of another count.
bool constructVariant(se::State& s, const jsb::BindingSite& site) {
    EffectVariant* variant = nullptr;
    // Each try builds only when the argument count matches its form, so at most one builds. With 0
    // arguments the first form builds, with one convertible argument the second, and with 2
    // arguments both fail.
    if (jsb_renderer_try_construct<EffectVariant>(s, &variant) ||
        jsb_renderer_try_construct<EffectVariant, Effect*>(s, &variant)) {
        return jsb_renderer_bind_new(s, variant);
    }
    // A single argument that is neither an effect nor null is reported as a call with 1 argument,
    // not as a bad argument.
    jsb::detail::reportArgumentCountOnly(site, s.args().size());
    return false;
}

bool js_renderer_EffectVariant_constructor(se::State& s) {
    // This constructor is written out rather than made by a macro, so it builds its own report
    // site, and this name string is what failure messages show.
    const jsb::BindingSite site{"js_renderer_EffectVariant_constructor", JSB_SOURCE_FILE, __LINE__};
    return constructVariant(s, site);
}
SE_BIND_CTOR_AT(js_renderer_EffectVariant_constructor, jsb_keel_renderer_EffectVariant_class,
                js_keel_renderer_EffectVariant_finalize, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_renderer_EffectNative(se::Object* ns) {
    return jsb_register_class<Effect>(
        "EffectNative", ns, jsb_keel_renderer_EffectBase_proto, _SE(js_renderer_Effect_constructor),
        _SE(js_keel_renderer_Effect_finalize), &jsb_keel_renderer_Effect_class, &jsb_keel_renderer_Effect_proto,
        [](se::Class* cls) {
            cls->defineFunction("clear", _SE(js_renderer_Effect_clear));
            cls->defineFunction("switchTechnique", _SE(js_renderer_Effect_switchTechnique));
            cls->defineFunction("copy", _SE(js_renderer_Effect_copy));
        });
}

// Same parent as EffectNative, so the two are siblings: in script neither is an instance of the
// other.
bool js_register_renderer_EffectVariant(se::Object* ns) {
    return jsb_register_class<EffectVariant>(
        "EffectVariant", ns, jsb_keel_renderer_EffectBase_proto, _SE(js_renderer_EffectVariant_constructor),
        _SE(js_keel_renderer_EffectVariant_finalize), &jsb_keel_renderer_EffectVariant_class,
        &jsb_keel_renderer_EffectVariant_proto, [](se::Class* cls) {
            cls->defineFunction("setEffect", _SE(js_renderer_EffectVariant_setEffect));
            cls->defineFunction("updateHash", _SE(js_renderer_EffectVariant_updateHash));
            cls->defineFunction("copy", _SE(js_renderer_EffectVariant_copy));
            cls->defineFunction("getEffect", _SE(js_renderer_EffectVariant_getEffect));
        });
}
