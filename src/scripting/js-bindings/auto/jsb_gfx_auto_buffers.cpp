// "GraphicsHandle", "VertexBuffer" and "IndexBuffer".

#define JSB_SOURCE_FILE JSB_GFX_AUTO_SOURCE
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

using keel::renderer::GraphicsHandle;
using keel::renderer::IndexBuffer;
using keel::renderer::VertexBuffer;

namespace {

// --- GraphicsHandle ---

SE_BIND_METHOD(js_gfx_GraphicsHandle_getHandle, GraphicsHandle, getHandle)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_GraphicsHandle_finalize, GraphicsHandle)
JSB_GFX_CONSTRUCTOR(js_gfx_GraphicsHandle_constructor, GraphicsHandle, jsb_keel_renderer_GraphicsHandle_class,
                    js_keel_renderer_GraphicsHandle_finalize)

// --- VertexBuffer ---

SE_BIND_METHOD(js_gfx_VertexBuffer_getUsage, VertexBuffer, getUsage)
SE_BIND_METHOD(js_gfx_VertexBuffer_setCount, VertexBuffer, setCount)
SE_BIND_METHOD(js_gfx_VertexBuffer_destroy, VertexBuffer, destroy)
SE_BIND_METHOD(js_gfx_VertexBuffer_setUsage, VertexBuffer, setUsage)
SE_BIND_METHOD(js_gfx_VertexBuffer_getCount, VertexBuffer, getCount)
SE_BIND_METHOD(js_gfx_VertexBuffer_getBytes, VertexBuffer, getBytes)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_VertexBuffer_finalize, VertexBuffer)
JSB_GFX_CONSTRUCTOR(js_gfx_VertexBuffer_constructor, VertexBuffer, jsb_keel_renderer_VertexBuffer_class,
                    js_keel_renderer_VertexBuffer_finalize)

// --- IndexBuffer ---

SE_BIND_METHOD(js_gfx_IndexBuffer_getUsage, IndexBuffer, getUsage)
SE_BIND_METHOD(js_gfx_IndexBuffer_setFormat, IndexBuffer, setFormat)
SE_BIND_METHOD(js_gfx_IndexBuffer_setCount, IndexBuffer, setCount)
SE_BIND_METHOD(js_gfx_IndexBuffer_destroy, IndexBuffer, destroy)
SE_BIND_METHOD(js_gfx_IndexBuffer_setUsage, IndexBuffer, setUsage)
SE_BIND_METHOD(js_gfx_IndexBuffer_getCount, IndexBuffer, getCount)
SE_BIND_METHOD(js_gfx_IndexBuffer_setBytesPerIndex, IndexBuffer, setBytesPerIndex)
SE_BIND_METHOD(js_gfx_IndexBuffer_getBytes, IndexBuffer, getBytes)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_IndexBuffer_finalize, IndexBuffer)
JSB_GFX_CONSTRUCTOR(js_gfx_IndexBuffer_constructor, IndexBuffer, jsb_keel_renderer_IndexBuffer_class,
                    js_keel_renderer_IndexBuffer_finalize)

} // namespace

// Registers GraphicsHandle with no parent prototype. Its class and prototype land in the module
// variables, where VertexBuffer and IndexBuffer read the prototype as their parent, so it must be
// registered before them.
bool js_register_gfx_GraphicsHandle(se::Object* ns) {
    // The arguments are the script name, the namespace, the parent prototype, the constructor, the
    // finalizer, the two variables that receive the class and the prototype, and a callback that
    // defines the class's functions. The constructor binds a new native made with no arguments,
    // and the finalizer releases the script object's reference.
    return jsb_register_class<GraphicsHandle>(
        "GraphicsHandle", ns, nullptr, _SE(js_gfx_GraphicsHandle_constructor),
        _SE(js_keel_renderer_GraphicsHandle_finalize), &jsb_keel_renderer_GraphicsHandle_class,
        &jsb_keel_renderer_GraphicsHandle_proto,
        [](se::Class* cls) { cls->defineFunction("getHandle", _SE(js_gfx_GraphicsHandle_getHandle)); });
}

// Registers VertexBuffer under GraphicsHandle's prototype. That prototype is still null if
// GraphicsHandle has not been registered yet.
bool js_register_gfx_VertexBuffer(se::Object* ns) {
    return jsb_register_class<VertexBuffer>(
        "VertexBuffer", ns, jsb_keel_renderer_GraphicsHandle_proto, _SE(js_gfx_VertexBuffer_constructor),
        _SE(js_keel_renderer_VertexBuffer_finalize), &jsb_keel_renderer_VertexBuffer_class,
        &jsb_keel_renderer_VertexBuffer_proto, [](se::Class* cls) {
            // Each script name is bound to the wrapper generated above for the native method of
            // the same name. These six are the only functions defined on this class itself.
            cls->defineFunction("getUsage", _SE(js_gfx_VertexBuffer_getUsage));
            cls->defineFunction("setCount", _SE(js_gfx_VertexBuffer_setCount));
            cls->defineFunction("destroy", _SE(js_gfx_VertexBuffer_destroy));
            cls->defineFunction("setUsage", _SE(js_gfx_VertexBuffer_setUsage));
            cls->defineFunction("getCount", _SE(js_gfx_VertexBuffer_getCount));
            cls->defineFunction("getBytes", _SE(js_gfx_VertexBuffer_getBytes));
        });
}

// Registers IndexBuffer under GraphicsHandle's prototype, with the same constructor and finalizer
// pattern as VertexBuffer.
bool js_register_gfx_IndexBuffer(se::Object* ns) {
    return jsb_register_class<IndexBuffer>(
        "IndexBuffer", ns, jsb_keel_renderer_GraphicsHandle_proto, _SE(js_gfx_IndexBuffer_constructor),
        _SE(js_keel_renderer_IndexBuffer_finalize), &jsb_keel_renderer_IndexBuffer_class,
        &jsb_keel_renderer_IndexBuffer_proto, [](se::Class* cls) {
            // These eight functions are defined on IndexBuffer's class. Compared with
            // VertexBuffer's six, they add setFormat and setBytesPerIndex.
            cls->defineFunction("getUsage", _SE(js_gfx_IndexBuffer_getUsage));
            cls->defineFunction("setFormat", _SE(js_gfx_IndexBuffer_setFormat));
            cls->defineFunction("setCount", _SE(js_gfx_IndexBuffer_setCount));
            cls->defineFunction("destroy", _SE(js_gfx_IndexBuffer_destroy));
            cls->defineFunction("setUsage", _SE(js_gfx_IndexBuffer_setUsage));
            cls->defineFunction("getCount", _SE(js_gfx_IndexBuffer_getCount));
            cls->defineFunction("setBytesPerIndex", _SE(js_gfx_IndexBuffer_setBytesPerIndex));
            cls->defineFunction("getBytes", _SE(js_gfx_IndexBuffer_getBytes));
        });
}
