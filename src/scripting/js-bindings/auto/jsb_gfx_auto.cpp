/*
 * Defines the gfx module's class and prototype variables and registers its ten classes on the
 * "gfx" namespace object, which jsb_namespace_object finds or makes on the global.
 */
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"

#include "scripting/js-bindings/manual/jsb_namespace.h"

// The macro defines a null class pointer and a null prototype pointer for each class. This is the
// same list the header declares extern.
#define JSB_GFX_CLASS_VARIABLES(Name)                                                                          \
    se::Object* jsb_keel_renderer_##Name##_proto = nullptr;                                                    \
    se::Class* jsb_keel_renderer_##Name##_class = nullptr;
JSB_GFX_CLASS_VARIABLES(GraphicsHandle)
JSB_GFX_CLASS_VARIABLES(RenderTarget)
JSB_GFX_CLASS_VARIABLES(RenderBuffer)
JSB_GFX_CLASS_VARIABLES(VertexBuffer)
JSB_GFX_CLASS_VARIABLES(DeviceGraphics)
JSB_GFX_CLASS_VARIABLES(Texture)
JSB_GFX_CLASS_VARIABLES(Program)
JSB_GFX_CLASS_VARIABLES(Texture2D)
JSB_GFX_CLASS_VARIABLES(IndexBuffer)
JSB_GFX_CLASS_VARIABLES(FrameBuffer)
#undef JSB_GFX_CLASS_VARIABLES

bool register_all_gfx(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "gfx");
    se::Object* ns = nsValue.toObject();
    // Parents before their children.
    js_register_gfx_GraphicsHandle(ns);
    js_register_gfx_RenderTarget(ns);
    js_register_gfx_RenderBuffer(ns);
    js_register_gfx_VertexBuffer(ns);
    js_register_gfx_DeviceGraphics(ns);
    js_register_gfx_Texture(ns);
    js_register_gfx_Program(ns);
    js_register_gfx_Texture2D(ns);
    js_register_gfx_IndexBuffer(ns);
    js_register_gfx_FrameBuffer(ns);
    return true;
}
