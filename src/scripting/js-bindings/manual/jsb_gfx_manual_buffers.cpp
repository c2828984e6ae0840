// Hand-written gfx bindings of the two buffer classes and of FrameBuffer:
// init and update from typed arrays, field accessors, and init from options.

#include <vector>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/manual/jsb_gfx_manual.hpp"
#include "scripting/js-bindings/manual/jsb_gfx_manual_internal.hpp"

using keel::renderer::DeviceGraphics;
using keel::renderer::FrameBuffer;
using keel::renderer::IndexBuffer;
using keel::renderer::RenderTarget;
using keel::renderer::VertexBuffer;
using keel::renderer::VertexFormat;

namespace {

// The bytes of an optional typed array: none for anything but an object,
// false for an object that is not a typed array.
bool optionalTypedArray(const se::Value& v, uint8_t** data, size_t* bytes) {
    *data = nullptr;
    *bytes = 0;
    // Undefined, null and numbers mean no data and count as success, so init accepts null data and
    // passes a null pointer with zero bytes.
    if (!v.isObject()) {
        return true;
    }
    // An object that is not a typed array, or whose data cannot be read, fails init's argument
    // check.
    return v.toObject()->isTypedArray() && v.toObject()->getTypedArrayData(data, bytes);
}

// init(device, format, usage, data, count): `convertFormat` reads the
// buffer class's format argument.
template <typename Buffer, typename Format, typename ConvertFormat>
bool initBuffer(se::State& s, const char* wrapperName, int line, ConvertFormat convertFormat) {
    // Shared by both buffer classes: Format is VertexFormat* for vertex buffers and a 16-bit code
    // for index buffers.
    auto* buffer = jsb_gfx_receiver<Buffer>(s, wrapperName, line);
    if (buffer == nullptr || !jsb_gfx_argument_count_is(s, 5, line)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    DeviceGraphics* device = nullptr;
    Format format{};
    int32_t usage = 0;
    uint8_t* data = nullptr;
    size_t bytes = 0;
    uint32_t count = 0;
    // Every conversion runs even after one has failed, and a single message reports the failure.
    bool ok = seval_to_native_ptr(args[0], &device);
    ok &= convertFormat(args[1], &format);
    ok &= seval_to_int32(args[2], &usage);
    ok &= optionalTypedArray(args[3], &data, &bytes);
    ok &= seval_to_uint32(args[4], &count);
    JSB_GFX_CHECK(ok, line, wrapperName, "%s : Error processing arguments", wrapperName);
    // usage is read as 32 bits and cut to 16. bytes comes from the typed array and count from the
    // fifth argument; each is passed as it was obtained.
    buffer->init(device, format, static_cast<uint16_t>(usage), data, bytes, count);
    return true;
}

// update(offset, typedArray)
template <typename Buffer>
bool updateBuffer(se::State& s, const char* wrapperName, int line) {
    auto* buffer = jsb_gfx_receiver<Buffer>(s, wrapperName, line);
    if (buffer == nullptr || !jsb_gfx_argument_count_is(s, 2, line)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    uint32_t offset = 0;
    // The checks run in order and the first failure ends the call, so update is reached only with
    // a converted offset and a readable typed array.
    JSB_GFX_CHECK(seval_to_uint32(args[0], &offset), line, wrapperName, "Convert arg0 offset failed!");
    JSB_GFX_CHECK(args[1].isObject(), line, wrapperName, "arg1 isn't an object!");
    JSB_GFX_CHECK(args[1].toObject()->isTypedArray(), line, wrapperName, "arg1 isn't a typed array!");
    uint8_t* data = nullptr;
    size_t bytes = 0;
    JSB_GFX_CHECK(args[1].toObject()->getTypedArrayData(&data, &bytes), line, wrapperName,
                  "get typed array data failed!");
    buffer->update(offset, data, bytes);
    return true;
}

// A field read or written through an accessor; a value that does not
// convert leaves the field as it was.
template <typename Buffer, typename Field, typename Get>
bool getField(se::State& s, const char* wrapperName, int line, Get get) {
    auto* buffer = jsb_gfx_receiver<Buffer>(s, wrapperName, line);
    if (buffer == nullptr) {
        return false;
    }
    // The getter's result is first narrowed to Field and then widened to a double, so a getter
    // wider than Field is cut to Field's width.
    s.rval().setNumber(static_cast<double>(static_cast<Field>(get(buffer))));
    return true;
}

template <typename Buffer, typename Field, typename Set>
bool setField(se::State& s, const char* wrapperName, int line, Set set) {
    auto* buffer = jsb_gfx_receiver<Buffer>(s, wrapperName, line);
    if (buffer == nullptr) {
        return false;
    }
    Field value{};
    bool ok = false;
    // Two-byte fields (usage and the index format) convert through seval_to_int16; every other
    // field converts through seval_to_uint32.
    if constexpr (sizeof(Field) == 2) {
        ok = seval_to_int16(s.args()[0], &value);
    } else {
        ok = seval_to_uint32(s.args()[0], &value);
    }
    // For example, setting _usage to 'x' reports this message and returns false without calling
    // set.
    JSB_GFX_CHECK(ok, line, wrapperName, "%s : Error processing new value", wrapperName);
    set(buffer, value);
    return true;
}

// --- VertexBuffer ---

bool js_gfx_VertexBuffer_init(se::State& s) {
    return initBuffer<VertexBuffer, VertexFormat*>(s, "js_gfx_VertexBuffer_init", __LINE__,
                                                   [](const se::Value& v, VertexFormat** format) {
                                                       return seval_to_native_ptr(v, format);
                                                   });
}
JSB_GFX_BIND(js_gfx_VertexBuffer_init)

bool js_gfx_VertexBuffer_update(se::State& s) {
    return updateBuffer<VertexBuffer>(s, "js_gfx_VertexBuffer_update", __LINE__);
}
JSB_GFX_BIND(js_gfx_VertexBuffer_update)

// "_format" = {_nativeObj: a VertexFormatNative}
bool js_gfx_VertexBuffer_prop_setFormat(se::State& s) {
    auto* buffer = jsb_gfx_receiver<VertexBuffer>(s, "js_gfx_VertexBuffer_prop_setFormat", __LINE__);
    if (buffer == nullptr) {
        return false;
    }
    const se::Value& value = s.args()[0];
    se::Value nativeObject;
    VertexFormat* format = nullptr;
    // Every step must succeed, and a null native pointer is refused, so setFormat never receives
    // null from this setter.
    const bool ok = value.isObject() && value.toObject()->getProperty("_nativeObj", &nativeObject) &&
                    nativeObject.isObject() && seval_to_native_ptr(nativeObject, &format) && format != nullptr;
    JSB_GFX_CHECK(ok, __LINE__, "js_gfx_VertexBuffer_prop_setFormat",
                  "js_gfx_VertexBuffer_prop_setFormat : Error processing new value");
    buffer->setFormat(format);
    return true;
}
JSB_GFX_BIND_SETTER(js_gfx_VertexBuffer_prop_setFormat)

// The format is written only; reading it gives undefined.
bool js_gfx_VertexBuffer_prop_getFormat(se::State&) {
    return true;
}
JSB_GFX_BIND_GETTER(js_gfx_VertexBuffer_prop_getFormat)

bool js_gfx_VertexBuffer_prop_getUsage(se::State& s) {
    return getField<VertexBuffer, uint16_t>(s, "js_gfx_VertexBuffer_prop_getUsage", __LINE__,
                                            [](VertexBuffer* b) { return b->getUsage(); });
}
JSB_GFX_BIND_GETTER(js_gfx_VertexBuffer_prop_getUsage)

bool js_gfx_VertexBuffer_prop_setUsage(se::State& s) {
    return setField<VertexBuffer, uint16_t>(s, "js_gfx_VertexBuffer_prop_setUsage", __LINE__,
                                            [](VertexBuffer* b, uint16_t v) { b->setUsage(v); });
}
JSB_GFX_BIND_SETTER(js_gfx_VertexBuffer_prop_setUsage)

bool js_gfx_VertexBuffer_prop_getBytes(se::State& s) {
    return getField<VertexBuffer, uint32_t>(s, "js_gfx_VertexBuffer_prop_getBytes", __LINE__,
                                            [](VertexBuffer* b) { return b->getBytes(); });
}
JSB_GFX_BIND_GETTER(js_gfx_VertexBuffer_prop_getBytes)

bool js_gfx_VertexBuffer_prop_getNumVertices(se::State& s) {
    // Script _numVertices reads and writes the buffer's count.
    return getField<VertexBuffer, uint32_t>(s, "js_gfx_VertexBuffer_prop_getNumVertices", __LINE__,
                                            [](VertexBuffer* b) { return b->getCount(); });
}
JSB_GFX_BIND_GETTER(js_gfx_VertexBuffer_prop_getNumVertices)

bool js_gfx_VertexBuffer_prop_setNumVertices(se::State& s) {
    return setField<VertexBuffer, uint32_t>(s, "js_gfx_VertexBuffer_prop_setNumVertices", __LINE__,
                                            [](VertexBuffer* b, uint32_t v) { b->setCount(v); });
}
JSB_GFX_BIND_SETTER(js_gfx_VertexBuffer_prop_setNumVertices)

// A number that stands for the buffer (never its address).
template <typename Buffer>
bool selfOf(se::State& s, const char* wrapperName, int line) {
    auto* buffer = jsb_gfx_receiver<Buffer>(s, wrapperName, line);
    if (buffer == nullptr) {
        return false;
    }
    // getObjectId gives a 32-bit number, so scripts can tell buffers apart without seeing
    // pointers.
    s.rval().setUint32(buffer->getObjectId());
    return true;
}

bool js_gfx_VertexBuffer_self(se::State& s) {
    return selfOf<VertexBuffer>(s, "js_gfx_VertexBuffer_self", __LINE__);
}
JSB_GFX_BIND(js_gfx_VertexBuffer_self)

// --- IndexBuffer ---

bool js_gfx_IndexBuffer_init(se::State& s) {
    return initBuffer<IndexBuffer, uint16_t>(s, "js_gfx_IndexBuffer_init", __LINE__,
                                             [](const se::Value& v, uint16_t* format) {
                                                 // The format code is read as 32 bits and cut to 16,
                                                 // so 65537 becomes 1. The cut value is stored even
                                                 // when the conversion fails, but ok is then false
                                                 // and init is never called.
                                                 int32_t wide = 0;
                                                 const bool ok = seval_to_int32(v, &wide);
                                                 *format = static_cast<uint16_t>(wide);
                                                 return ok;
                                             });
}
JSB_GFX_BIND(js_gfx_IndexBuffer_init)

bool js_gfx_IndexBuffer_update(se::State& s) {
    return updateBuffer<IndexBuffer>(s, "js_gfx_IndexBuffer_update", __LINE__);
}
JSB_GFX_BIND(js_gfx_IndexBuffer_update)

#define JSB_GFX_INDEX_FIELD(Name, Field, getter, setter)                                                       \
    bool js_gfx_IndexBuffer_prop_get##Name(se::State& s) {                                                     \
        return getField<IndexBuffer, Field>(s, "js_gfx_IndexBuffer_prop_get" #Name, __LINE__,                  \
                                            [](IndexBuffer* b) { return b->getter(); });                       \
    }                                                                                                          \
    JSB_GFX_BIND_GETTER(js_gfx_IndexBuffer_prop_get##Name)                                                     \
    bool js_gfx_IndexBuffer_prop_set##Name(se::State& s) {                                                     \
        return setField<IndexBuffer, Field>(s, "js_gfx_IndexBuffer_prop_set" #Name, __LINE__,                  \
                                            [](IndexBuffer* b, Field v) { b->setter(v); });                    \
    }                                                                                                          \
    JSB_GFX_BIND_SETTER(js_gfx_IndexBuffer_prop_set##Name)

JSB_GFX_INDEX_FIELD(Format, uint16_t, getFormat, setFormat)
JSB_GFX_INDEX_FIELD(Usage, uint16_t, getUsage, setUsage)
JSB_GFX_INDEX_FIELD(BytesPerIndex, uint32_t, getBytesPerIndex, setBytesPerIndex)
JSB_GFX_INDEX_FIELD(NumIndices, uint32_t, getCount, setCount)
#undef JSB_GFX_INDEX_FIELD

bool js_gfx_IndexBuffer_prop_getBytes(se::State& s) {
    // _bytes has a getter only; registration passes no setter, on both buffer classes.
    return getField<IndexBuffer, uint32_t>(s, "js_gfx_IndexBuffer_prop_getBytes", __LINE__,
                                           [](IndexBuffer* b) { return b->getBytes(); });
}
JSB_GFX_BIND_GETTER(js_gfx_IndexBuffer_prop_getBytes)

bool js_gfx_IndexBuffer_self(se::State& s) {
    return selfOf<IndexBuffer>(s, "js_gfx_IndexBuffer_self", __LINE__);
}
JSB_GFX_BIND(js_gfx_IndexBuffer_self)

// --- FrameBuffer ---

// A render target option: an object bound to a Texture2D or RenderBuffer,
// or absent. False for anything else.
bool targetOption(se::Object* options, const char* key, RenderTarget** target) {
    se::Value value;
    *target = nullptr;
    // A missing option or a non-object value means no target and counts as success, so depth: null
    // leaves depth null.
    if (!options->getProperty(key, &value) || !value.isObject()) {
        return true;
    }
    return seval_to_native_ptr(value, target);
}

// init(device, width, height, {colors: [...], depth, stencil, depthStencil})
bool js_gfx_FrameBuffer_init(se::State& s) {
    auto* frameBuffer = jsb_gfx_receiver<FrameBuffer>(s, "js_gfx_FrameBuffer_init", __LINE__);
    if (frameBuffer == nullptr || !jsb_gfx_argument_count_is(s, 4, __LINE__)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    DeviceGraphics* device = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    bool ok = seval_to_native_ptr(args[0], &device);
    // Width and height go through the 16-bit conversion into unsigned 16-bit fields.
    ok &= seval_to_int16(args[1], &width);
    ok &= seval_to_int16(args[2], &height);
    JSB_GFX_CHECK(ok, __LINE__, "js_gfx_FrameBuffer_init", "js_gfx_FrameBuffer_init : Error processing arguments");
    JSB_GFX_CHECK(args[3].isObject(), __LINE__, "js_gfx_FrameBuffer_init", "options argument isn't an object!");
    se::Object* options = args[3].toObject();

    // Every target is checked before anything changes.
    std::vector<RenderTarget*> colors;
    se::Value value;
    uint32_t length = 0;
    // A missing or non-array colors key gives an empty list, so setColorBuffers is not called
    // below.
    if (options->getProperty("colors", &value) && value.isObject() && value.toObject()->isArray() &&
        value.toObject()->getArrayLength(&length)) {
        // The loop stops at the first bad element. The null it pushed for that element is never
        // used, because ok is then false and the check below fails.
        for (uint32_t i = 0; i < length && ok; ++i) {
            se::Value element;
            RenderTarget* target = nullptr;
            // Each element must convert and be non-null, so [texture, undefined] fails the whole
            // init.
            ok = value.toObject()->getArrayElement(i, &element) && seval_to_native_ptr(element, &target) &&
                 target != nullptr;
            colors.push_back(target);
        }
    }
    RenderTarget* depth = nullptr;
    RenderTarget* stencil = nullptr;
    RenderTarget* depthStencil = nullptr;
    // && short-circuits, so after a failure the later options are not read.
    ok = ok && targetOption(options, "depth", &depth) && targetOption(options, "stencil", &stencil) &&
         targetOption(options, "depthStencil", &depthStencil);
    JSB_GFX_CHECK(ok, __LINE__, "js_gfx_FrameBuffer_init", "js_gfx_FrameBuffer_init : Error processing arguments");

    // The script receives init's result as a boolean, but the targets below are attached whatever
    // init returned.
    const bool initialised = frameBuffer->init(device, width, height);
    s.rval().setBoolean(initialised);
    // Each target setter is called only for a target that was given; an absent option leaves that
    // setter uncalled.
    if (!colors.empty()) {
        frameBuffer->setColorBuffers(colors);
    }
    if (depth != nullptr) {
        frameBuffer->setDepthBuffer(depth);
    }
    if (stencil != nullptr) {
        frameBuffer->setStencilBuffer(stencil);
    }
    if (depthStencil != nullptr) {
        frameBuffer->setDepthStencilBuffer(depthStencil);
    }
    return true;
}
JSB_GFX_BIND(js_gfx_FrameBuffer_init)

} // namespace

bool jsb_register_gfx_buffers_manual() {
    se::Object* vertexBuffer = jsb_keel_renderer_VertexBuffer_proto;
    se::Object* indexBuffer = jsb_keel_renderer_IndexBuffer_proto;
    se::Object* frameBuffer = jsb_keel_renderer_FrameBuffer_proto;
    // All three generated prototypes must exist; if any is missing, none of the members below are
    // defined.
    if (vertexBuffer == nullptr || indexBuffer == nullptr || frameBuffer == nullptr) {
        return false;
    }
    vertexBuffer->defineFunction("init", _SE(js_gfx_VertexBuffer_init));
    vertexBuffer->defineFunction("update", _SE(js_gfx_VertexBuffer_update));
    vertexBuffer->defineProperty("_format", _SE(js_gfx_VertexBuffer_prop_getFormat),
                                 _SE(js_gfx_VertexBuffer_prop_setFormat));
    vertexBuffer->defineProperty("_usage", _SE(js_gfx_VertexBuffer_prop_getUsage),
                                 _SE(js_gfx_VertexBuffer_prop_setUsage));
    // No setter is passed, so _bytes is read-only.
    vertexBuffer->defineProperty("_bytes", _SE(js_gfx_VertexBuffer_prop_getBytes), nullptr);
    vertexBuffer->defineProperty("_numVertices", _SE(js_gfx_VertexBuffer_prop_getNumVertices),
                                 _SE(js_gfx_VertexBuffer_prop_setNumVertices));
    vertexBuffer->defineFunction("self", _SE(js_gfx_VertexBuffer_self));

    indexBuffer->defineFunction("init", _SE(js_gfx_IndexBuffer_init));
    indexBuffer->defineFunction("update", _SE(js_gfx_IndexBuffer_update));
    indexBuffer->defineProperty("_format", _SE(js_gfx_IndexBuffer_prop_getFormat),
                                _SE(js_gfx_IndexBuffer_prop_setFormat));
    indexBuffer->defineProperty("_usage", _SE(js_gfx_IndexBuffer_prop_getUsage),
                                _SE(js_gfx_IndexBuffer_prop_setUsage));
    indexBuffer->defineProperty("_bytesPerIndex", _SE(js_gfx_IndexBuffer_prop_getBytesPerIndex),
                                _SE(js_gfx_IndexBuffer_prop_setBytesPerIndex));
    indexBuffer->defineProperty("_bytes", _SE(js_gfx_IndexBuffer_prop_getBytes), nullptr);
    indexBuffer->defineProperty("_numIndices", _SE(js_gfx_IndexBuffer_prop_getNumIndices),
                                _SE(js_gfx_IndexBuffer_prop_setNumIndices));
    indexBuffer->defineFunction("self", _SE(js_gfx_IndexBuffer_self));

    frameBuffer->defineFunction("init", _SE(js_gfx_FrameBuffer_init));
    return true;
}
