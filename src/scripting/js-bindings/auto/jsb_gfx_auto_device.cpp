// "Device": the single graphics device.

#define JSB_SOURCE_FILE JSB_GFX_AUTO_SOURCE
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/VertexBuffer.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

using keel::renderer::DeviceGraphics;

namespace {

// Each of these binding macros makes a script callback that forwards to the DeviceGraphics member
// of the same name. The registration below installs them, mostly under those names, though
// setBlendFuncSeparate and setBlendEquationSeparate are exposed as setBlendFuncSep and
// setBlendEqSep.
SE_BIND_METHOD(js_gfx_DeviceGraphics_setBlendFuncSeparate, DeviceGraphics, setBlendFuncSeparate)
SE_BIND_METHOD(js_gfx_DeviceGraphics_enableBlend, DeviceGraphics, enableBlend)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setPrimitiveType, DeviceGraphics, setPrimitiveType)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setBlendEquationSeparate, DeviceGraphics, setBlendEquationSeparate)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setIndexBuffer, DeviceGraphics, setIndexBuffer)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setProgram, DeviceGraphics, setProgram)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setFrameBuffer, DeviceGraphics, setFrameBuffer)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilFunc, DeviceGraphics, setStencilFunc)
constexpr auto kSetBlendColorPacked = static_cast<void (DeviceGraphics::*)(uint32_t)>(&DeviceGraphics::setBlendColor);
// setBlendColor is overloaded, so taking its address alone would be ambiguous. This cast and the
// one above each pin one form: a single packed uint32_t, or four uint8_t channels.
constexpr auto kSetBlendColorBytes =
    static_cast<void (DeviceGraphics::*)(uint8_t, uint8_t, uint8_t, uint8_t)>(&DeviceGraphics::setBlendColor);
// One script function serves both setBlendColor forms. They differ in argument count, so
// setBlendColor(0xff0000ff) uses the packed form and setBlendColor(255, 0, 0, 255) uses the byte
// form.
SE_BIND_METHOD_OVERLOADS(js_gfx_DeviceGraphics_setBlendColor, kSetBlendColorPacked, kSetBlendColorBytes)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setScissor, DeviceGraphics, setScissor)
SE_BIND_METHOD_OPT(js_gfx_DeviceGraphics_setVertexBuffer, DeviceGraphics, setVertexBuffer, 2)
SE_BIND_METHOD(js_gfx_DeviceGraphics_enableDepthWrite, DeviceGraphics, enableDepthWrite)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilOpBack, DeviceGraphics, setStencilOpBack)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setViewport, DeviceGraphics, setViewport)
SE_BIND_METHOD(js_gfx_DeviceGraphics_draw, DeviceGraphics, draw)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setDepthFunc, DeviceGraphics, setDepthFunc)
SE_BIND_METHOD(js_gfx_DeviceGraphics_enableDepthTest, DeviceGraphics, enableDepthTest)
SE_BIND_METHOD(js_gfx_DeviceGraphics_resetDrawCalls, DeviceGraphics, resetDrawCalls)
SE_BIND_METHOD(js_gfx_DeviceGraphics_getDrawCalls, DeviceGraphics, getDrawCalls)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setBlendEquation, DeviceGraphics, setBlendEquation)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilFuncFront, DeviceGraphics, setStencilFuncFront)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilOpFront, DeviceGraphics, setStencilOpFront)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilFuncBack, DeviceGraphics, setStencilFuncBack)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setBlendFunc, DeviceGraphics, setBlendFunc)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setCullMode, DeviceGraphics, setCullMode)
SE_BIND_METHOD(js_gfx_DeviceGraphics_setStencilOp, DeviceGraphics, setStencilOp)
SE_BIND_METHOD(js_gfx_DeviceGraphics_enableStencilTest, DeviceGraphics, enableStencilTest)

// Reads nothing and does nothing, with no arguments.
bool js_gfx_DeviceGraphics_getCapacity(se::State& s) {
    // This is reached by calls on an object whose private data destroy has cleared. The call is
    // reported and fails instead of running.
    if (s.nativeThisObject() == nullptr) {
        se::internal::reportPrecondition(JSB_SOURCE_FILE, __LINE__, "js_gfx_DeviceGraphics_getCapacity",
                                         "js_gfx_DeviceGraphics_getCapacity : Invalid Native Object");
        return false;
    }
    // Any argument at all is an error here rather than being ignored; for example, getCapacity(1)
    // fails with "1, was expecting 0".
    if (!s.args().empty()) {
        se::internal::reportError(JSB_SOURCE_FILE, __LINE__, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(s.args().size()), 0);
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(js_gfx_DeviceGraphics_getCapacity, JSB_SOURCE_FILE, __LINE__)

// The device's one script object, rooted once for the engine's run.
bool js_gfx_DeviceGraphics_getInstance(se::State& s) {
    if (!s.args().empty()) {
        se::internal::reportError(JSB_SOURCE_FILE, __LINE__, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(s.args().size()), 0);
        return false;
    }
    // cached tells whether native_ptr_to_seval found a script object already bound to the device.
    // Only a newly made object gets rooted, so repeated calls do not pile up roots. For example,
    // the first call gets cached false and roots the object; the second gets cached true and adds
    // nothing.
    bool cached = false;
    // When conversion fails, the call fails and no root is taken.
    if (!native_ptr_to_seval(DeviceGraphics::getInstance(), &s.rval(), &cached)) {
        return false;
    }
    // Only an object can be rooted; any other result is returned as it is.
    if (!cached && s.rval().isObject()) {
        s.rval().toObject()->root();
    }
    return true;
}
SE_BIND_FUNC_AT(js_gfx_DeviceGraphics_getInstance, JSB_SOURCE_FILE, __LINE__)

// Gives up the device (see DeviceGraphics::destroy). Its script object is
// unbound first, so that calls on it report an invalid object instead of
// reaching a device that is gone, and a later getInstance hands out a new
// object for the new device.
bool js_gfx_DeviceGraphics_destroy(se::State& s) {
    if (!s.args().empty()) {
        se::internal::reportError(JSB_SOURCE_FILE, __LINE__, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(s.args().size()), 0);
        return false;
    }
    // When no device exists, nothing is unbound or destroyed and the call still reports success.
    DeviceGraphics* device = DeviceGraphics::getExistingInstance();
    if (device == nullptr) {
        return true;
    }
    // A script object exists only if getInstance, or another native-to-script conversion of the
    // device, made one. Otherwise only the native destroy below runs.
    if (se::Object* object = se::Object::getObjectWithPtr(device)) {
        object->clearPrivateData();
        // Unrooting repeats until no root is left, so the object becomes collectable however many
        // roots it holds, not just the one getInstance took.
        while (object->isRooted()) {
            object->unroot();
        }
        // Ours, then the script side's: with no binding left, no finalizer
        // would ever give that one back.
        object->decRef();
        object->decRef();
        // The device reference the script object held goes with its binding.
        device->release();
    }
    // The native device goes last, after every script path to it has been cut above.
    DeviceGraphics::destroy();
    return true;
}
SE_BIND_FUNC_AT(js_gfx_DeviceGraphics_destroy, JSB_SOURCE_FILE, __LINE__)

// Gives back the reference the script object took when it was made.
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_DeviceGraphics_finalize, DeviceGraphics)

} // namespace

// The class gets no parent prototype and no constructor; scripts obtain the device through the
// static getInstance.
bool js_register_gfx_DeviceGraphics(se::Object* ns) {
    return jsb_register_class<DeviceGraphics>(
        "Device", ns, nullptr, nullptr, _SE(js_keel_renderer_DeviceGraphics_finalize),
        &jsb_keel_renderer_DeviceGraphics_class, &jsb_keel_renderer_DeviceGraphics_proto, [](se::Class* cls) {
            // The quoted strings are the names scripts call. Changing one, such as the shortened
            // "setBlendFuncSep", changes the script API.
            cls->defineFunction("setBlendFuncSep", _SE(js_gfx_DeviceGraphics_setBlendFuncSeparate));
            cls->defineFunction("enableBlend", _SE(js_gfx_DeviceGraphics_enableBlend));
            cls->defineFunction("setPrimitiveType", _SE(js_gfx_DeviceGraphics_setPrimitiveType));
            cls->defineFunction("setBlendEqSep", _SE(js_gfx_DeviceGraphics_setBlendEquationSeparate));
            cls->defineFunction("setIndexBuffer", _SE(js_gfx_DeviceGraphics_setIndexBuffer));
            cls->defineFunction("setProgram", _SE(js_gfx_DeviceGraphics_setProgram));
            cls->defineFunction("setFrameBuffer", _SE(js_gfx_DeviceGraphics_setFrameBuffer));
            cls->defineFunction("setStencilFunc", _SE(js_gfx_DeviceGraphics_setStencilFunc));
            cls->defineFunction("setBlendColor", _SE(js_gfx_DeviceGraphics_setBlendColor));
            cls->defineFunction("setScissor", _SE(js_gfx_DeviceGraphics_setScissor));
            cls->defineFunction("setVertexBuffer", _SE(js_gfx_DeviceGraphics_setVertexBuffer));
            cls->defineFunction("enableDepthWrite", _SE(js_gfx_DeviceGraphics_enableDepthWrite));
            cls->defineFunction("getCapacity", _SE(js_gfx_DeviceGraphics_getCapacity));
            cls->defineFunction("setStencilOpBack", _SE(js_gfx_DeviceGraphics_setStencilOpBack));
            cls->defineFunction("setViewport", _SE(js_gfx_DeviceGraphics_setViewport));
            cls->defineFunction("draw", _SE(js_gfx_DeviceGraphics_draw));
            cls->defineFunction("setDepthFunc", _SE(js_gfx_DeviceGraphics_setDepthFunc));
            cls->defineFunction("enableDepthTest", _SE(js_gfx_DeviceGraphics_enableDepthTest));
            cls->defineFunction("resetDrawCalls", _SE(js_gfx_DeviceGraphics_resetDrawCalls));
            cls->defineFunction("getDrawCalls", _SE(js_gfx_DeviceGraphics_getDrawCalls));
            cls->defineFunction("setBlendEquation", _SE(js_gfx_DeviceGraphics_setBlendEquation));
            cls->defineFunction("setStencilFuncFront", _SE(js_gfx_DeviceGraphics_setStencilFuncFront));
            cls->defineFunction("setStencilOpFront", _SE(js_gfx_DeviceGraphics_setStencilOpFront));
            cls->defineFunction("setStencilFuncBack", _SE(js_gfx_DeviceGraphics_setStencilFuncBack));
            cls->defineFunction("setBlendFunc", _SE(js_gfx_DeviceGraphics_setBlendFunc));
            cls->defineFunction("setCullMode", _SE(js_gfx_DeviceGraphics_setCullMode));
            cls->defineFunction("setStencilOp", _SE(js_gfx_DeviceGraphics_setStencilOp));
            cls->defineFunction("enableStencilTest", _SE(js_gfx_DeviceGraphics_enableStencilTest));
            // destroy and getInstance are defined on the class itself, so scripts call them as
            // Device.getInstance() rather than on an instance.
            cls->defineStaticFunction("destroy", _SE(js_gfx_DeviceGraphics_destroy));
            cls->defineStaticFunction("getInstance", _SE(js_gfx_DeviceGraphics_getInstance));
        });
}
