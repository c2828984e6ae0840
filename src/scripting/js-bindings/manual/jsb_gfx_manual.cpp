/*
 * Adds hand-written members (clear, setUniform and setTexture) to the generated DeviceGraphics
 * prototype and creates the VertexFormatNative class in the gfx namespace. Each device wrapper
 * resolves its receiver through jsb_gfx_receiver, checks the argument count, converts the script
 * values and calls the native device. Uniform and sampler names are passed to the device as
 * std::hash values of the name string. VertexFormatNative builds a native VertexFormat from an
 * array of element descriptions and keeps it as private data until its finalizer releases it.
 * register_all_gfx_manual registers the class first, then the device members, then the buffer
 * members.
 */
#include "scripting/js-bindings/manual/jsb_gfx_manual.hpp"

#include <functional>
#include <string>
#include <vector>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexFormat.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual_internal.hpp"
#include "scripting/js-bindings/manual/jsb_namespace.h"

using keel::renderer::DeviceGraphics;
using keel::renderer::VertexFormat;

namespace {

// Set by jsb_register_gfx_VertexFormatNative and passed to the constructor binding below.
se::Class* s_vertexFormatClass = nullptr;

// --- Device ---

// clear({color: [r, g, b, a], depth, stencil}): each key present adds its buffer.
bool js_gfx_DeviceGraphics_clear(se::State& s) {
    auto* device = jsb_gfx_receiver<DeviceGraphics>(s, "js_gfx_DeviceGraphics_clear", __LINE__);
    if (device == nullptr || !jsb_gfx_argument_count_is(s, 1, __LINE__)) {
        return false;
    }
    JSB_GFX_CHECK(s.args()[0].isObject(), __LINE__, "js_gfx_DeviceGraphics_clear",
                  "js_gfx_DeviceGraphics_clear : Error processing arguments");
    se::Object* options = s.args()[0].toObject();
    // These defaults apply to any key that is absent or has an unusable value: opaque black, depth
    // 1, stencil 0.
    float color[4] = {0, 0, 0, 1};
    double depth = 1;
    int32_t stencil = 0;
    uint8_t flags = 0;
    se::Value value;
    // A present key sets its flag even when its value is unusable. For example, {color: [1, 0, 0]}
    // has length 3, so the color stays at the default black, but the color buffer is still
    // cleared.
    if (options->getProperty("color", &value)) {
        flags |= DeviceGraphics::kClearColor;
        uint32_t length = 0;
        if (value.isObject() && value.toObject()->isArray()) {
            if (value.toObject()->getArrayLength(&length) && length == 4) {
                for (uint32_t i = 0; i < 4; ++i) {
                    se::Value component;
                    // A non-number component keeps its default, so [1, 'x', 0, 1] clears to (1, 0,
                    // 0, 1).
                    if (value.toObject()->getArrayElement(i, &component) && component.isNumber()) {
                        color[i] = component.toFloat();
                    }
                }
            }
        } else {
            // For a non-array color only this message is printed; the color flag stays set and the
            // default color is used.
            fputs("Invalid clear color flag!\n", stderr);
            fflush(stderr);
        }
    }
    if (options->getProperty("depth", &value)) {
        // A non-number depth falls back to 1, the same value as when depth is absent, but the flag
        // is still set.
        flags |= DeviceGraphics::kClearDepth;
        depth = value.isNumber() ? value.toNumber() : 1;
    }
    if (options->getProperty("stencil", &value)) {
        flags |= DeviceGraphics::kClearStencil;
        stencil = value.isNumber() ? value.toInt32() : 0;
    }
    device->clear(flags, color, depth, stencil);
    return true;
}
JSB_GFX_BIND(js_gfx_DeviceGraphics_clear)

// setUniform(name, value): a Number, a Boolean, or a typed array whose
// elements are 32-bit integers (Int32Array, Uint32Array) or floats.
bool js_gfx_DeviceGraphics_setUniform(se::State& s) {
    auto* device = jsb_gfx_receiver<DeviceGraphics>(s, "js_gfx_DeviceGraphics_setUniform", __LINE__);
    if (device == nullptr || !jsb_gfx_argument_count_is(s, 2, __LINE__)) {
        return false;
    }
    std::string name;
    JSB_GFX_CHECK(seval_to_std_string(s.args()[0], &name), __LINE__, "js_gfx_DeviceGraphics_setUniform",
                  "Convert uniform name failed!");
    // Uniforms are keyed by the std::hash of their name, the same kind of key that setTexture
    // passes for its sampler name.
    const size_t hash = std::hash<std::string>{}(name);
    const se::Value& value = s.args()[1];
    // A number is sent as one float and a boolean as integer 0 or 1. Any other value, including a
    // plain Array, sets nothing and still returns true.
    if (value.isNumber()) {
        device->setUniformf(hash, value.toFloat());
    } else if (value.isBoolean()) {
        device->setUniformi(hash, value.toBoolean() ? 1 : 0);
    } else if (value.isObject() && value.toObject()->isTypedArray()) {
        se::Object* array = value.toObject();
        uint8_t* data = nullptr;
        size_t bytes = 0;
        if (array->getTypedArrayData(&data, &bytes)) {
            const se::Object::TypedArrayType type = array->getTypedArrayType();
            // Only Int32Array and Uint32Array are flagged as integer data; every other typed array
            // type is passed with isInt false.
            const bool isInt = type == se::Object::TypedArrayType::INT32 || type == se::Object::TypedArrayType::UINT32;
            // As many elements as the bytes hold; the program takes what its uniform has room for.
            device->setUniform(hash, data, bytes, isInt, bytes / 4);
        }
    }
    return true;
}
JSB_GFX_BIND(js_gfx_DeviceGraphics_setUniform)

// setTexture(name, texture, slot): the texture for a sampler uniform, as
// native renderers set it.
bool js_gfx_DeviceGraphics_setTexture(se::State& s) {
    auto* device = jsb_gfx_receiver<DeviceGraphics>(s, "js_gfx_DeviceGraphics_setTexture", __LINE__);
    if (device == nullptr || !jsb_gfx_argument_count_is(s, 3, __LINE__)) {
        return false;
    }
    std::string name;
    keel::renderer::Texture* texture = nullptr;
    int32_t slot = 0;
    bool ok = seval_to_std_string(s.args()[0], &name);
    // All three conversions run and their results are combined, so one message covers any bad
    // argument.
    ok &= seval_to_native_ptr(s.args()[1], &texture);
    ok &= seval_to_int32(s.args()[2], &slot);
    JSB_GFX_CHECK(ok, __LINE__, "js_gfx_DeviceGraphics_setTexture",
                  "js_gfx_DeviceGraphics_setTexture : Error processing arguments");
    device->setTexture(std::hash<std::string>{}(name), texture, slot);
    return true;
}
JSB_GFX_BIND(js_gfx_DeviceGraphics_setTexture)

// --- VertexFormatNative ---

bool js_gfx_VertexFormat_finalize(se::State& s) {
    // Releases the VertexFormat that the constructor attached as this object's private data.
    static_cast<VertexFormat*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_gfx_VertexFormat_finalize)

// new VertexFormatNative([{name, type, num, normalize}, ...]): an element
// without "normalize" takes the previous element's.
bool js_gfx_VertexFormat_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        se::internal::reportError(JSB_GFX_MANUAL_SOURCE, __LINE__, "wrong number of arguments: %d",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::vector<VertexFormat::Info> infos;
    uint32_t length = 0;
    if (args[0].isObject() && args[0].toObject()->isArray() && args[0].toObject()->getArrayLength(&length)) {
        // normalize is declared outside the loop, so it carries over between elements. For
        // example, [{..., normalize: true}, {...}] gives both elements true.
        bool normalize = false;
        for (uint32_t i = 0; i < length; ++i) {
            se::Value element;
            // Holes and non-object elements are skipped, so the format can end up with fewer
            // entries than the array has.
            if (!args[0].toObject()->getArrayElement(i, &element) || !element.isObject()) {
                continue;
            }
            se::Object* object = element.toObject();
            VertexFormat::Info info;
            se::Value field;
            // The field conversion results are not checked here; the format's own isValid check
            // below is the only gate.
            object->getProperty("name", &field);
            seval_to_std_string(field, &info.name);
            object->getProperty("type", &field);
            int32_t type = 0;
            seval_to_int32(field, &type);
            // type is read as a 32-bit integer and cut to 16 bits.
            info.type = static_cast<uint16_t>(type);
            object->getProperty("num", &field);
            seval_to_uint32(field, &info.num);
            if (object->getProperty("normalize", &field)) {
                seval_to_boolean(field, &normalize);
            }
            info.normalize = normalize;
            infos.push_back(info);
        }
    }
    // A non-array argument or an empty array still reaches this point, with no elements in infos.
    auto* format = new VertexFormat(infos);
    if (!format->isValid()) {
        // Refused (the format said why): the object stays without a native
        // format, so every function given it fails its argument check.
        format->release();
        return false;
    }
    s.thisObject()->setPrivateData(format);
    return true;
}
JSB_GFX_BIND_CTOR(js_gfx_VertexFormat_constructor, s_vertexFormatClass, js_gfx_VertexFormat_finalize)

} // namespace

bool jsb_register_gfx_VertexFormatNative(se::Object* ns) {
    // No parent is given, so VertexFormatNative is a standalone class in the gfx namespace.
    se::Class* cls = se::Class::create("VertexFormatNative", ns, nullptr, _SE(js_gfx_VertexFormat_constructor));
    if (cls == nullptr) {
        return false;
    }
    cls->defineFinalizeFunction(_SE(js_gfx_VertexFormat_finalize));
    cls->install();
    JSBClassType::registerClass<VertexFormat>(cls);
    s_vertexFormatClass = cls;
    // Any exception left pending by class creation or install is discarded, so it does not surface
    // in a later script call.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool jsb_register_gfx_device_manual() {
    // Defines nothing and returns false when the generated DeviceGraphics binding has not
    // registered its prototype.
    se::Object* proto = jsb_keel_renderer_DeviceGraphics_proto;
    if (proto == nullptr) {
        return false;
    }
    proto->defineFunction("clear", _SE(js_gfx_DeviceGraphics_clear));
    proto->defineFunction("setUniform", _SE(js_gfx_DeviceGraphics_setUniform));
    proto->defineFunction("setTexture", _SE(js_gfx_DeviceGraphics_setTexture));
    return true;
}

bool register_all_gfx_manual(se::Object* global) {
    const se::Value ns = jsb_namespace_object(global, "gfx");
    // The results of the three parts are ignored, so the callback returns true even when a
    // prototype was missing.
    jsb_register_gfx_VertexFormatNative(ns.toObject());
    jsb_register_gfx_device_manual();
    jsb_register_gfx_buffers_manual();
    return true;
}
