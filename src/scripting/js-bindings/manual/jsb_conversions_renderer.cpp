// Effect assets, techniques, pass descriptions and shader templates.

#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"

#include <algorithm>

#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer_internal.h"

using keel::renderer::Pass;
using keel::renderer::ProgramLib;
using keel::renderer::Technique;

namespace {

using jsb_renderer::refuse;

// The length of a script array, refusing what is no array or too long.
bool descriptionArrayLength(const se::Value& v, uint32_t* length) {
    // Only a real array passes, and its length must be at most kMaxEffectDescriptionArray.
    // getArrayLength fills *length before the bound is checked, so the caller's variable holds the
    // length even when it is refused. For example, a sparse array with length 70000 is refused
    // because 70000 > 65536.
    return v.isObject() && v.toObject()->isArray() && v.toObject()->getArrayLength(length) &&
           *length <= kMaxEffectDescriptionArray;
}

// The render state of one pass description, every key required.
struct PassState {
    // Each value is kept as read, at 32 bits, and is narrowed only when applyPassState hands it to
    // the pass.
    uint32_t cullMode = 0;
    bool blend = false;
    uint32_t blendEq = 0, blendSrc = 0, blendDst = 0, blendAlphaEq = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    uint32_t blendColor = 0;
    bool depthTest = false, depthWrite = false;
    uint32_t depthFunc = 0;
    // front and back are indexed like kFrontKeys and kBackKeys: 0 function, 1 reference, 2 mask, 3
    // to 5 the fail, z-fail and z-pass ops, 6 write mask. applyPassState depends on this order.
    uint32_t front[7] = {};
    uint32_t back[7] = {};
};

// The order must match the order of the stencil arguments in applyPassState's setStencilFront and
// setStencilBack calls.
const char* const kFrontKeys[7] = {"_stencilFuncFront",     "_stencilRefFront",     "_stencilMaskFront",
                                   "_stencilFailOpFront",   "_stencilZFailOpFront", "_stencilZPassOpFront",
                                   "_stencilWriteMaskFront"};
const char* const kBackKeys[7] = {"_stencilFuncBack",     "_stencilRefBack",     "_stencilMaskBack",
                                  "_stencilFailOpBack",   "_stencilZFailOpBack", "_stencilZPassOpBack",
                                  "_stencilWriteMaskBack"};

// Reads a required key; names it in the refusal when it is missing or of
// another type.
bool readNumber(se::Object* pass, const char* key, uint32_t* out) {
    se::Value value;
    // A missing key and a value of another type get the same message. Otherwise the result is
    // whatever seval_to_uint32 returns.
    if (!pass->getProperty(key, &value) || !value.isNumber()) {
        se::internal::reportPrecondition(jsb_renderer::kSource, __LINE__, "seval_to_EffectPass",
                                         "Convert Effect Pass failed: \"%s\" must be a Number!", key);
        return false;
    }
    return seval_to_uint32(value, out);
}

bool readSwitch(se::Object* pass, const char* key, bool* out) {
    se::Value value;
    // A Number is accepted as well and goes to seval_to_boolean, so numeric flags pass. The
    // message still says Boolean.
    if (!pass->getProperty(key, &value) || !(value.isBoolean() || value.isNumber())) {
        se::internal::reportPrecondition(jsb_renderer::kSource, __LINE__, "seval_to_EffectPass",
                                         "Convert Effect Pass failed: \"%s\" must be a Boolean!", key);
        return false;
    }
    return seval_to_boolean(value, out);
}

bool readPassState(se::Object* pass, PassState* s) {
    // The && chain stops at the first missing or mistyped key. So each description reports at most
    // one key, and later fields keep their zero defaults.
    bool ok = readNumber(pass, "_cullMode", &s->cullMode) && readSwitch(pass, "_blend", &s->blend) &&
              readNumber(pass, "_blendEq", &s->blendEq) && readNumber(pass, "_blendSrc", &s->blendSrc) &&
              readNumber(pass, "_blendDst", &s->blendDst) && readNumber(pass, "_blendAlphaEq", &s->blendAlphaEq) &&
              readNumber(pass, "_blendSrcAlpha", &s->blendSrcAlpha) &&
              readNumber(pass, "_blendDstAlpha", &s->blendDstAlpha) &&
              readNumber(pass, "_blendColor", &s->blendColor) && readSwitch(pass, "_depthTest", &s->depthTest) &&
              readSwitch(pass, "_depthWrite", &s->depthWrite) && readNumber(pass, "_depthFunc", &s->depthFunc);
    // The `ok &&` in each loop condition stops at the first bad stencil key. No back key is read
    // once a front key has failed.
    for (int i = 0; ok && i < 7; ++i) {
        ok = readNumber(pass, kFrontKeys[i], &s->front[i]);
    }
    for (int i = 0; ok && i < 7; ++i) {
        ok = readNumber(pass, kBackKeys[i], &s->back[i]);
    }
    return ok;
}

// Enumerations are 16 bits, masks 8 bits, references and colours 32 bits.
int32_t e16(uint32_t v) { return static_cast<uint16_t>(v); }
// Both helpers truncate rather than clamp. For example, m8(0x1FF) gives 0xFF and e16(65537) gives
// 1.
int32_t m8(uint32_t v) { return static_cast<uint8_t>(v); }

void applyPassState(Pass* pass, const PassState& s) {
    pass->setCullMode(e16(s.cullMode));
    pass->setBlend(s.blend ? 1 : 0, e16(s.blendEq), e16(s.blendSrc), e16(s.blendDst), e16(s.blendAlphaEq),
                   e16(s.blendSrcAlpha), e16(s.blendDstAlpha), s.blendColor);
    pass->setDepth(s.depthTest ? 1 : 0, s.depthWrite ? 1 : 0, e16(s.depthFunc));
    // The stencil reference is passed with all 32 bits, reinterpreted as signed: 0xFFFFFFFF
    // becomes -1.
    pass->setStencilFront(e16(s.front[0]), static_cast<int32_t>(s.front[1]), m8(s.front[2]), e16(s.front[3]),
                          e16(s.front[4]), e16(s.front[5]), m8(s.front[6]));
    pass->setStencilBack(e16(s.back[0]), static_cast<int32_t>(s.back[1]), m8(s.back[2]), e16(s.back[3]), e16(s.back[4]),
                         e16(s.back[5]), m8(s.back[6]));
}

// A String property as text; absent or of another type leaves `out` as it is.
void readString(se::Object* object, const char* key, std::string* out) {
    se::Value value;
    // Callers start from empty strings, so a missing name, program or stage stays empty rather
    // than being refused.
    if (object->getProperty(key, &value) && value.isString()) {
        *out = value.toString();
    }
}

} // namespace

bool seval_to_EffectAsset(const se::Value& v, keel::RefVector<Technique>* ret) {
    uint32_t length = 0;
    if (!descriptionArrayLength(v, &length)) {
        return refuse(__FUNCTION__, __LINE__, "Convert Effect Asset Failed!");
    }
    se::Object* array = v.toObject();
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        // Holes and non-object elements are skipped without a message. For example, [technique, 5,
        // technique] yields two techniques.
        if (!array->getArrayElement(i, &element) || !element.isObject()) {
            continue;
        }
        Technique* technique = nullptr;
        // The first failing technique ends the conversion, and the techniques already pushed stay
        // in *ret.
        if (!seval_to_EffectTechnique(element, &technique)) {
            return refuse(__FUNCTION__, __LINE__, "Effect Technique Create Failed!");
        }
        ret->pushBack(technique);
    }
    return true;
}

bool seval_to_EffectTechnique(const se::Value& v, Technique** ret) {
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert Effect Technique failed!");
    }
    se::Object* object = v.toObject();
    std::string name;
    // A missing or non-String "_name" gives a technique with an empty name.
    readString(object, "_name", &name);
    se::Value passesValue;
    // Returns false with no message of its own: a missing or non-object "_passes" fails silently
    // here. A non-array object is reported by seval_to_EffectPass.
    if (!object->getProperty("_passes", &passesValue) || !passesValue.isObject()) {
        return false;
    }
    keel::RefVector<Pass> passes;
    if (!seval_to_EffectPass(passesValue, &passes)) {
        return false;
    }
    // autorelease leaves the new technique to whoever retains it next, such as the pushBack in
    // seval_to_EffectAsset.
    auto* technique = new Technique(name, passes);
    technique->autorelease();
    *ret = technique;
    return true;
}

bool seval_to_EffectPass(const se::Value& v, keel::RefVector<Pass>* ret) {
    uint32_t length = 0;
    if (!descriptionArrayLength(v, &length)) {
        return refuse(__FUNCTION__, __LINE__, "Convert Effect Pass failed!");
    }
    se::Object* array = v.toObject();
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!array->getArrayElement(i, &element) || !element.isObject()) {
            continue;
        }
        se::Object* description = element.toObject();
        PassState state;
        // The state is read before anything is allocated, so a refused description creates no
        // Pass. Passes already appended stay in *ret.
        if (!readPassState(description, &state)) {
            return false;
        }
        Pass::PropertyMap properties;
        properties.max_load_factor(1.0f);
        keel::ValueMap defines;
        std::string programName;
        std::string stage;
        se::Value value;
        // "_properties" and "_defines" are optional: an absent or non-object value leaves them
        // empty. Only an object that fails to convert is refused.
        if (description->getProperty("_properties", &value) && value.isObject() &&
            !seval_to_EffectProperty(value, &properties)) {
            return false;
        }
        if (description->getProperty("_defines", &value) && value.isObject() && !seval_to_klvaluemap(value, &defines)) {
            return refuse(__FUNCTION__, __LINE__, "Convert Effect Pass failed: \"_defines\" is not a map!");
        }
        readString(description, "_programName", &programName);
        readString(description, "_stage", &stage);
        // new gives the pass one reference and pushBack adds another. The release below drops the
        // first, so *ret is left as the owner.
        auto* pass = new Pass(programName, properties, defines);
        pass->setStage(stage);
        applyPassState(pass, state);
        ret->pushBack(pass);
        pass->release();
    }
    return true;
}

bool seval_to_ProgramLib_Template(const se::Value& v, ProgramLib::Template* ret) {
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to ProgramLib Template failed!");
    }
    se::Object* object = v.toObject();
    se::Value value;
    // Only undefined counts as absent. Any other value, null included, must pass seval_to_uint32
    // or the template is refused.
    if (object->getProperty("id", &value) && !value.isUndefined() && !seval_to_uint32(value, &ret->id)) {
        return refuse(__FUNCTION__, __LINE__, "Convert id failed!");
    }
    // A name, vert or frag that fails to convert is ignored, and the field keeps what it held.
    const auto readText = [object](const char* key, std::string* out) {
        se::Value text;
        if (object->getProperty(key, &text) && !text.isUndefined()) {
            seval_to_std_string(text, out);
        }
    };
    readText("name", &ret->name);
    readText("vert", &ret->vert);
    readText("frag", &ret->frag);
    if (object->getProperty("defines", &value) && !value.isUndefined() &&
        !seval_to_klvaluevector(value, &ret->defines)) {
        return refuse(__FUNCTION__, __LINE__, "Convert defines failed!");
    }
    return true;
}

bool seval_to_std_vector_ProgramLib_Template(const se::Value& v, std::vector<ProgramLib::Template>* ret) {
    uint32_t length = 0;
    // No isArray check is made here; acceptance rests on getArrayLength and the 65536 limit.
    if (!v.isObject() || !v.toObject()->getArrayLength(&length) || length > kMaxEffectDescriptionArray) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to vector of ProgramLib Template failed!");
    }
    se::Object* array = v.toObject();
    // Results are appended, so the reserve adds at most 65536 to the size already there.
    ret->reserve(ret->size() + length);
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!array->getArrayElement(i, &element)) {
            continue;
        }
        ProgramLib::Template entry;
        // A template that fails is dropped after its own message, and the whole conversion still
        // returns true.
        if (seval_to_ProgramLib_Template(element, &entry)) {
            ret->push_back(std::move(entry));
        }
    }
    return true;
}
