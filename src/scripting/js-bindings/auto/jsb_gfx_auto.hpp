#pragma once

// The generated gfx module: the graphics device's classes on the "gfx"
// namespace object. The classes live in three files (buffers, device,
// textures and programs); their messages name the module's source.

#include <new>

#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions_gfx.h"

// Where every class of the module reports its failures.
#define JSB_GFX_AUTO_SOURCE "scripting/js-bindings/auto/jsb_gfx_auto"

// Each class's script class and prototype, written by its registration at
// every engine start; the hand-written additions extend these prototypes.
#define JSB_GFX_CLASS_VARIABLES(Name)                                                                          \
    extern se::Object* jsb_keel_renderer_##Name##_proto;                                                       \
    extern se::Class* jsb_keel_renderer_##Name##_class;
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

bool js_register_gfx_GraphicsHandle(se::Object* ns);
bool js_register_gfx_RenderTarget(se::Object* ns);
bool js_register_gfx_RenderBuffer(se::Object* ns);
bool js_register_gfx_VertexBuffer(se::Object* ns);
bool js_register_gfx_DeviceGraphics(se::Object* ns);
bool js_register_gfx_Texture(se::Object* ns);
bool js_register_gfx_Program(se::Object* ns);
bool js_register_gfx_Texture2D(se::Object* ns);
bool js_register_gfx_IndexBuffer(se::Object* ns);
bool js_register_gfx_FrameBuffer(se::Object* ns);

// The module's registration callback: finds or makes "gfx" and registers the
// ten classes, parents first.
bool register_all_gfx(se::Object* global);

// A script constructor binding a new native object made with no arguments;
// the object holds the native's first reference.
#define JSB_GFX_CONSTRUCTOR(wrapperName, Native, cls, finalizer)                                               \
    static bool wrapperName(se::State& s) {                                                                    \
        s.thisObject()->setPrivateData(new (std::nothrow) Native());                                           \
        return true;                                                                                           \
    }                                                                                                          \
    SE_BIND_CTOR(wrapperName, cls, finalizer)

// The finalizer giving back the script object's reference.
#define JSB_GFX_RELEASE_FINALIZER(wrapperName, Native)                                                         \
    static bool wrapperName(se::State& s) {                                                                    \
        static_cast<Native*>(s.nativeThisObject())->release();                                                 \
        return true;                                                                                           \
    }                                                                                                          \
    SE_BIND_FINALIZE_FUNC(wrapperName)
