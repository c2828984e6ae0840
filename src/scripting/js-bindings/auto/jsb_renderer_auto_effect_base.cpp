#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "EffectBase": the per-pass operations effects and variants share.
//
// Passes, properties and defines have no script class: the scripts get plain
// objects holding copies of their values (a property's bound script array is
// handed back itself), so nothing a script keeps can outlive the pass.

#include <string>

#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::RefVector;
using keel::renderer::EffectBase;
using keel::renderer::Pass;
using keel::renderer::Texture;
using Parameter = keel::renderer::Technique::Parameter;

namespace {

se::Value textureValue(Texture* texture) {
    se::Value value;
    if (!native_ptr_to_seval(texture, &value)) {
        value.setNull();
    }
    return value;
}

// The parameter's numbers as a new typed array, its texture or textures, or
// the script array it reads from.
se::Value parameterValue(const Parameter& parameter) {
    se::Value value;
    value.setNull();
    if (parameter.getJSArray() != nullptr) {
        value.setObject(parameter.getJSArray());
    } else if (Parameter::isTexture(parameter.getType())) {
        if (parameter.getCount() == 1) {
            value = textureValue(parameter.getTexture());
        } else {
            const std::vector<Texture*> textures = parameter.getTextureArray();
            se::HandleObject array(se::Object::createArrayObject(textures.size()));
            for (size_t i = 0; i < textures.size(); ++i) {
                array->setArrayElement(static_cast<uint32_t>(i), textureValue(textures[i]));
            }
            value.setObject(array);
        }
    } else if (parameter.getValue() != nullptr && parameter.getBytes() > 0) {
        const auto type = Parameter::isIntegerType(parameter.getType()) ? se::Object::TypedArrayType::INT32
                                                                         : se::Object::TypedArrayType::FLOAT32;
        se::HandleObject array(se::Object::createTypedArray(type, parameter.getValue(), parameter.getBytes()));
        if (!array.isEmpty()) {
            value.setObject(array);
        }
    }
    return value;
}

// {name, type, count, value}
se::Value parameterObject(const Parameter& parameter) {
    se::HandleObject object(se::Object::createPlainObject());
    object->setProperty("name", se::Value(parameter.getName()));
    object->setProperty("type", se::Value(static_cast<int32_t>(parameter.getType())));
    object->setProperty("count", se::Value(static_cast<int32_t>(parameter.getCount())));
    object->setProperty("value", parameterValue(parameter));
    return se::Value(object);
}

// {stage, program, states, defines, properties}: the pass's effective states
// and its own defines and properties.
se::Value passObject(const Pass& pass) {
    se::HandleObject object(se::Object::createPlainObject());
    object->setProperty("stage", se::Value(pass.getStage()));
    object->setProperty("program", se::Value(pass.getProgramName()));
    se::HandleObject states(se::Object::createArrayObject(Pass::STATE_COUNT));
    for (int i = 0; i < Pass::STATE_COUNT; ++i) {
        states->setArrayElement(static_cast<uint32_t>(i), se::Value(pass.getState(i)));
    }
    object->setProperty("states", se::Value(states));
    se::HandleObject defines(se::Object::createPlainObject());
    for (const auto& define : pass.getDefines()) {
        se::Value value;
        klvalue_to_seval(define.second, &value);
        defines->setProperty(define.first.c_str(), value);
    }
    object->setProperty("defines", se::Value(defines));
    se::HandleObject properties(se::Object::createPlainObject());
    for (const auto& property : pass.getProperties()) {
        properties->setProperty(property.second.getName().c_str(), parameterObject(property.second));
    }
    object->setProperty("properties", se::Value(properties));
    return se::Value(object);
}

// Null when no selected pass has the property.
se::Value propertyOf(const EffectBase* effect, const std::string& name, int passIdx) {
    const Parameter* parameter = effect->getProperty(name, passIdx);
    if (parameter == nullptr) {
        se::Value none;
        none.setNull();
        return none;
    }
    return parameterObject(*parameter);
}

// Null when no selected pass defines the name.
se::Value defineOf(const EffectBase* effect, const std::string& name, int passIdx) {
    se::Value value;
    const keel::Value* define = effect->getDefine(name, passIdx);
    if (define == nullptr || !klvalue_to_seval(*define, &value)) {
        value.setNull();
    }
    return value;
}

// No arguments; the count message names the count alone.
bool passesOf(se::State& s, const jsb::BindingSite& site) {
    const auto* effect = static_cast<const EffectBase*>(s.nativeThisObject());
    if (effect == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    if (!s.args().empty()) {
        jsb::detail::reportArgumentCountOnly(site, s.args().size());
        return false;
    }
    const RefVector<Pass>& passes = effect->getPasses();
    se::HandleObject array(se::Object::createArrayObject(passes.size()));
    for (size_t i = 0; i < passes.size(); ++i) {
        array->setArrayElement(static_cast<uint32_t>(i), passObject(*passes[i]));
    }
    s.rval().setObject(array);
    return true;
}

constexpr int kAllPasses = EffectBase::kAllPasses;

// The on/off switches arrive as script booleans (any value, read as one);
// the passes keep them as state words.
void setStencilTestOf(EffectBase* self, bool enabled, int passIdx) {
    self->setStencilTest(enabled ? 1 : 0, passIdx);
}

void setBlendOf(EffectBase* self, bool blend, int32_t blendEq, int32_t blendSrc, int32_t blendDst,
                int32_t blendAlphaEq, int32_t blendSrcAlpha, int32_t blendDstAlpha, uint32_t blendColor, int passIdx) {
    self->setBlend(blend ? 1 : 0, blendEq, blendSrc, blendDst, blendAlphaEq, blendSrcAlpha, blendDstAlpha, blendColor,
                   passIdx);
}

void setDepthOf(EffectBase* self, bool depthTest, bool depthWrite, int32_t depthFunc, int passIdx) {
    self->setDepth(depthTest ? 1 : 0, depthWrite ? 1 : 0, depthFunc, passIdx);
}

SE_BIND_METHOD_FN_DEFAULTS(js_renderer_EffectBase_getProperty, propertyOf, 1, kAllPasses)
SE_BIND_METHOD_FN_DEFAULTS(js_renderer_EffectBase_setStencilTest, setStencilTestOf, 1, kAllPasses)
SE_BIND_METHOD_FN_DEFAULTS(js_renderer_EffectBase_getDefine, defineOf, 1, kAllPasses)
SE_BIND_METHOD_DEFAULTS(js_renderer_EffectBase_setCullMode, EffectBase, setCullMode, 1, kAllPasses)
// Off, FUNC_ADD, ONE, ZERO for colour and alpha, white.
SE_BIND_METHOD_FN_DEFAULTS(js_renderer_EffectBase_setBlend, setBlendOf, 0, false, 0x8006, 1, 0, 0x8006, 1, 0,
                           0xFFFFFFFFu, kAllPasses)
// ALWAYS, reference 0, masks 0xFF, KEEP for the three operations.
SE_BIND_METHOD_DEFAULTS(js_renderer_EffectBase_setStencil, EffectBase, setStencil, 0, 0x207, 0, 0xFF, 0x1E00,
                        0x1E00, 0x1E00, 0xFF, kAllPasses)
JSB_BINDING(js_renderer_EffectBase_getPasses, passesOf(s, site))
// Test and write off, LESS.
SE_BIND_METHOD_FN_DEFAULTS(js_renderer_EffectBase_setDepth, setDepthOf, 0, false, false, 0x201, kAllPasses)
SE_BIND_METHOD_DEFAULTS(js_renderer_EffectBase_define, EffectBase, define, 2, kAllPasses)

} // namespace

bool js_register_renderer_EffectBase(se::Object* ns) {
    return jsb_register_class<EffectBase>(
        "EffectBase", ns, nullptr, nullptr, nullptr, &jsb_keel_renderer_EffectBase_class,
        &jsb_keel_renderer_EffectBase_proto, [](se::Class* cls) {
            cls->defineFunction("getProperty", _SE(js_renderer_EffectBase_getProperty));
            cls->defineFunction("setStencilTest", _SE(js_renderer_EffectBase_setStencilTest));
            cls->defineFunction("getDefine", _SE(js_renderer_EffectBase_getDefine));
            cls->defineFunction("setCullMode", _SE(js_renderer_EffectBase_setCullMode));
            cls->defineFunction("setBlend", _SE(js_renderer_EffectBase_setBlend));
            cls->defineFunction("setStencil", _SE(js_renderer_EffectBase_setStencil));
            cls->defineFunction("getPasses", _SE(js_renderer_EffectBase_getPasses));
            cls->defineFunction("setDepth", _SE(js_renderer_EffectBase_setDepth));
            cls->defineFunction("define", _SE(js_renderer_EffectBase_define));
        });
}
