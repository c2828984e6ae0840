// Exposes Camera to scripts as "Camera", a root class with no parent prototype; its instances are
// built with no arguments and give back their reference when collected. Each script method
// forwards to the Camera member of the same name, except getType, which goes through
// projectionType to hand back a signed 32-bit number. Registration pastes each script name onto
// js_renderer_Camera_, so the wrapper names above and the names listed below must match letter for
// letter.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "Camera": projection, clear values, target and stages of one view.

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/scene/Camera.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::renderer::Camera;

namespace {

// The projection type is kept in 8 bits and read back as a signed number.
int32_t projectionType(const Camera* camera) {
    // An int32_t holds every 8-bit value, so no projection type is cut off on its way to the
    // script.
    return camera->getType();
}

SE_BIND_METHOD(js_renderer_Camera_getDepth, Camera, getDepth)
SE_BIND_METHOD(js_renderer_Camera_setFov, Camera, setFov)
SE_BIND_METHOD(js_renderer_Camera_getFrameBuffer, Camera, getFrameBuffer)
SE_BIND_METHOD(js_renderer_Camera_setStencil, Camera, setStencil)
SE_BIND_METHOD(js_renderer_Camera_setPriority, Camera, setPriority)
SE_BIND_METHOD(js_renderer_Camera_getOrthoHeight, Camera, getOrthoHeight)
SE_BIND_METHOD(js_renderer_Camera_setCullingMask, Camera, setCullingMask)
SE_BIND_METHOD(js_renderer_Camera_getStencil, Camera, getStencil)
SE_BIND_METHOD(js_renderer_Camera_setType, Camera, setType)
SE_BIND_METHOD(js_renderer_Camera_getPriority, Camera, getPriority)
SE_BIND_METHOD(js_renderer_Camera_setFar, Camera, setFar)
SE_BIND_METHOD(js_renderer_Camera_setFrameBuffer, Camera, setFrameBuffer)
SE_BIND_METHOD(js_renderer_Camera_setRect, Camera, setRect)
SE_BIND_METHOD(js_renderer_Camera_setClearFlags, Camera, setClearFlags)
SE_BIND_METHOD(js_renderer_Camera_getFar, Camera, getFar)
SE_BIND_METHOD_FN(js_renderer_Camera_getType, projectionType)
SE_BIND_METHOD(js_renderer_Camera_getCullingMask, Camera, getCullingMask)
SE_BIND_METHOD(js_renderer_Camera_setNear, Camera, setNear)
SE_BIND_METHOD(js_renderer_Camera_setStages, Camera, setStages)
SE_BIND_METHOD(js_renderer_Camera_setOrthoHeight, Camera, setOrthoHeight)
SE_BIND_METHOD(js_renderer_Camera_setDepth, Camera, setDepth)
SE_BIND_METHOD(js_renderer_Camera_getStages, Camera, getStages)
SE_BIND_METHOD(js_renderer_Camera_getFov, Camera, getFov)
SE_BIND_METHOD(js_renderer_Camera_setColor, Camera, setColor)
SE_BIND_METHOD(js_renderer_Camera_setWorldMatrix, Camera, setWorldMatrix)
SE_BIND_METHOD(js_renderer_Camera_getNear, Camera, getNear)
SE_BIND_METHOD(js_renderer_Camera_getClearFlags, Camera, getClearFlags)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_Camera_finalize, Camera)
JSB_RENDERER_CONSTRUCTOR(js_renderer_Camera_constructor, Camera, jsb_keel_renderer_Camera_class,
                         js_keel_renderer_Camera_finalize)

} // namespace

// #name gives the script name and ##name gives the wrapper, so getFov installs
// js_renderer_Camera_getFov. The trailing semicolon lets each use stand without one.
#define JSB_CAMERA_METHOD(name) cls->defineFunction(#name, _SE(js_renderer_Camera_##name));

// Camera sits on no parent prototype, so it can be registered independently of the other renderer
// classes.
bool js_register_renderer_Camera(se::Object* ns) {
    return jsb_register_class<Camera>(
        "Camera", ns, nullptr, _SE(js_renderer_Camera_constructor), _SE(js_keel_renderer_Camera_finalize),
        &jsb_keel_renderer_Camera_class, &jsb_keel_renderer_Camera_proto, [](se::Class* cls) {
            // Of the 27 methods, 12 get/set pairs cover depth, fov, frame buffer, stencil,
            // priority, ortho height, culling mask, type, far, near, stages and clear flags.
            // setRect, setColor and setWorldMatrix have no getter here, so scripts can only write
            // them.
            JSB_CAMERA_METHOD(getDepth)
            JSB_CAMERA_METHOD(setFov)
            JSB_CAMERA_METHOD(getFrameBuffer)
            JSB_CAMERA_METHOD(setStencil)
            JSB_CAMERA_METHOD(setPriority)
            JSB_CAMERA_METHOD(getOrthoHeight)
            JSB_CAMERA_METHOD(setCullingMask)
            JSB_CAMERA_METHOD(getStencil)
            JSB_CAMERA_METHOD(setType)
            JSB_CAMERA_METHOD(getPriority)
            JSB_CAMERA_METHOD(setFar)
            JSB_CAMERA_METHOD(setFrameBuffer)
            JSB_CAMERA_METHOD(setRect)
            JSB_CAMERA_METHOD(setClearFlags)
            JSB_CAMERA_METHOD(getFar)
            JSB_CAMERA_METHOD(getType)
            JSB_CAMERA_METHOD(getCullingMask)
            JSB_CAMERA_METHOD(setNear)
            JSB_CAMERA_METHOD(setStages)
            JSB_CAMERA_METHOD(setOrthoHeight)
            JSB_CAMERA_METHOD(setDepth)
            JSB_CAMERA_METHOD(getStages)
            JSB_CAMERA_METHOD(getFov)
            JSB_CAMERA_METHOD(setColor)
            JSB_CAMERA_METHOD(setWorldMatrix)
            JSB_CAMERA_METHOD(getNear)
            JSB_CAMERA_METHOD(getClearFlags)
        });
}
