// "RenderTarget", "RenderBuffer", "Texture", "Texture2D", "FrameBuffer" and "Program".

#define JSB_SOURCE_FILE JSB_GFX_AUTO_SOURCE
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

using keel::renderer::FrameBuffer;
using keel::renderer::Program;
using keel::renderer::RenderBuffer;
using keel::renderer::RenderTarget;
using keel::renderer::Texture;
using keel::renderer::Texture2D;

// The upload records arrive as script objects.
namespace jsb {
// These specializations let bound methods whose parameters are Texture option records take script
// objects for them. Each convert returns the seval_to_* result, so a record that fails to convert
// fails that argument.
template <>
struct ArgConverter<Texture::Options> {
    static bool convert(const se::Value& v, Texture::Options* out) { return seval_to_TextureOptions(v, out); }
};
// This specialization handles the per-image upload record.
template <>
struct ArgConverter<Texture::ImageOption> {
    static bool convert(const se::Value& v, Texture::ImageOption* out) { return seval_to_TextureImageOption(v, out); }
};
// This specialization handles the record for uploading part of an image.
template <>
struct ArgConverter<Texture::SubImageOption> {
    static bool convert(const se::Value& v, Texture::SubImageOption* out) {
        return seval_to_TextureSubImageOption(v, out);
    }
};
} // namespace jsb

namespace {

// --- RenderTarget ---

JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_RenderTarget_finalize, RenderTarget)

// --- RenderBuffer ---

SE_BIND_METHOD(js_gfx_RenderBuffer_destroy, RenderBuffer, destroy)
SE_BIND_METHOD(js_gfx_RenderBuffer_init, RenderBuffer, init)
SE_BIND_METHOD(js_gfx_RenderBuffer_update, RenderBuffer, update)
SE_BIND_STATIC(js_gfx_RenderBuffer_create, RenderBuffer::create)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_RenderBuffer_finalize, RenderBuffer)
JSB_GFX_CONSTRUCTOR(js_gfx_RenderBuffer_constructor, RenderBuffer, jsb_keel_renderer_RenderBuffer_class,
                    js_keel_renderer_RenderBuffer_finalize)

// --- Texture ---

SE_BIND_METHOD(js_gfx_Texture_getWidth, Texture, getWidth)
SE_BIND_METHOD(js_gfx_Texture_setAlphaAtlas, Texture, setAlphaAtlas)
SE_BIND_METHOD(js_gfx_Texture_getHeight, Texture, getHeight)
SE_BIND_METHOD(js_gfx_Texture_isAlphaAtlas, Texture, isAlphaAtlas)
SE_BIND_METHOD(js_gfx_Texture_getTarget, Texture, getTarget)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_Texture_finalize, Texture)

// --- Texture2D ---

SE_BIND_METHOD(js_gfx_Texture2D_updateImage, Texture2D, updateImage)
SE_BIND_METHOD(js_gfx_Texture2D_init, Texture2D, init)
SE_BIND_METHOD(js_gfx_Texture2D_updateSubImage, Texture2D, updateSubImage)
SE_BIND_METHOD(js_gfx_Texture2D_update, Texture2D, update)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_Texture2D_finalize, Texture2D)
JSB_GFX_CONSTRUCTOR(js_gfx_Texture2D_constructor, Texture2D, jsb_keel_renderer_Texture2D_class,
                    js_keel_renderer_Texture2D_finalize)

// --- FrameBuffer ---

SE_BIND_METHOD(js_gfx_FrameBuffer_getHeight, FrameBuffer, getHeight)
SE_BIND_METHOD(js_gfx_FrameBuffer_getWidth, FrameBuffer, getWidth)
SE_BIND_METHOD(js_gfx_FrameBuffer_destroy, FrameBuffer, destroy)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_FrameBuffer_finalize, FrameBuffer)
JSB_GFX_CONSTRUCTOR(js_gfx_FrameBuffer_constructor, FrameBuffer, jsb_keel_renderer_FrameBuffer_class,
                    js_keel_renderer_FrameBuffer_finalize)

// --- Program ---

SE_BIND_METHOD(js_gfx_Program_getID, Program, getID)
SE_BIND_METHOD(js_gfx_Program_init, Program, init)
SE_BIND_METHOD(js_gfx_Program_link, Program, link)
JSB_GFX_RELEASE_FINALIZER(js_keel_renderer_Program_finalize, Program)
JSB_GFX_CONSTRUCTOR(js_gfx_Program_constructor, Program, jsb_keel_renderer_Program_class,
                    js_keel_renderer_Program_finalize)

} // namespace

// RenderTarget gets no constructor and no functions of its own. It sits between GraphicsHandle and
// both RenderBuffer and Texture in the prototype chain, and its finalizer releases objects that
// native code hands to scripts.
bool js_register_gfx_RenderTarget(se::Object* ns) {
    // jsb_keel_renderer_GraphicsHandle_proto is read when this call runs, so GraphicsHandle must
    // already be registered for the chain to include it.
    return jsb_register_class<RenderTarget>(
        "RenderTarget", ns, jsb_keel_renderer_GraphicsHandle_proto, nullptr,
        _SE(js_keel_renderer_RenderTarget_finalize), &jsb_keel_renderer_RenderTarget_class,
        &jsb_keel_renderer_RenderTarget_proto, [](se::Class*) {});
}

bool js_register_gfx_RenderBuffer(se::Object* ns) {
    // The parent is RenderTarget's prototype as it stands at call time, so
    // js_register_gfx_RenderTarget has to run first.
    return jsb_register_class<RenderBuffer>(
        "RenderBuffer", ns, jsb_keel_renderer_RenderTarget_proto, _SE(js_gfx_RenderBuffer_constructor),
        _SE(js_keel_renderer_RenderBuffer_finalize), &jsb_keel_renderer_RenderBuffer_class,
        &jsb_keel_renderer_RenderBuffer_proto, [](se::Class* cls) {
            cls->defineFunction("destroy", _SE(js_gfx_RenderBuffer_destroy));
            cls->defineFunction("init", _SE(js_gfx_RenderBuffer_init));
            cls->defineFunction("update", _SE(js_gfx_RenderBuffer_update));
            // create is a static on the class, separate from the script constructor, which
            // JSB_GFX_CONSTRUCTOR makes above.
            cls->defineStaticFunction("create", _SE(js_gfx_RenderBuffer_create));
        });
}

bool js_register_gfx_Texture(se::Object* ns) {
    // Texture builds on RenderTarget, so that registration must run first. It has no constructor,
    // and its getters reach Texture2D objects through the prototype chain.
    return jsb_register_class<Texture>(
        "Texture", ns, jsb_keel_renderer_RenderTarget_proto, nullptr, _SE(js_keel_renderer_Texture_finalize),
        &jsb_keel_renderer_Texture_class, &jsb_keel_renderer_Texture_proto, [](se::Class* cls) {
            cls->defineFunction("getWidth", _SE(js_gfx_Texture_getWidth));
            cls->defineFunction("setAlphaAtlas", _SE(js_gfx_Texture_setAlphaAtlas));
            cls->defineFunction("getHeight", _SE(js_gfx_Texture_getHeight));
            cls->defineFunction("isAlphaAtlas", _SE(js_gfx_Texture_isAlphaAtlas));
            cls->defineFunction("getTarget", _SE(js_gfx_Texture_getTarget));
        });
}

bool js_register_gfx_Program(se::Object* ns) {
    // Program hangs directly off GraphicsHandle rather than RenderTarget, so it does not share the
    // texture and render buffer chain.
    return jsb_register_class<Program>(
        "Program", ns, jsb_keel_renderer_GraphicsHandle_proto, _SE(js_gfx_Program_constructor),
        _SE(js_keel_renderer_Program_finalize), &jsb_keel_renderer_Program_class, &jsb_keel_renderer_Program_proto,
        [](se::Class* cls) {
            cls->defineFunction("getID", _SE(js_gfx_Program_getID));
            cls->defineFunction("init", _SE(js_gfx_Program_init));
            cls->defineFunction("link", _SE(js_gfx_Program_link));
        });
}

bool js_register_gfx_Texture2D(se::Object* ns) {
    // Texture2D's prototype comes from Texture's, so Texture must be registered first. getWidth,
    // getHeight and the alpha-atlas functions are then inherited rather than defined again here.
    return jsb_register_class<Texture2D>(
        "Texture2D", ns, jsb_keel_renderer_Texture_proto, _SE(js_gfx_Texture2D_constructor),
        _SE(js_keel_renderer_Texture2D_finalize), &jsb_keel_renderer_Texture2D_class,
        &jsb_keel_renderer_Texture2D_proto, [](se::Class* cls) {
            cls->defineFunction("updateImage", _SE(js_gfx_Texture2D_updateImage));
            cls->defineFunction("init", _SE(js_gfx_Texture2D_init));
            // Scripts see updateSubImage and update under the names "updateSubImageNative" and
            // "updateNative". A search for the native names will not find their script callers.
            cls->defineFunction("updateSubImageNative", _SE(js_gfx_Texture2D_updateSubImage));
            cls->defineFunction("updateNative", _SE(js_gfx_Texture2D_update));
        });
}

bool js_register_gfx_FrameBuffer(se::Object* ns) {
    // FrameBuffer, like Program, takes GraphicsHandle as its parent, not RenderTarget.
    return jsb_register_class<FrameBuffer>(
        "FrameBuffer", ns, jsb_keel_renderer_GraphicsHandle_proto, _SE(js_gfx_FrameBuffer_constructor),
        _SE(js_keel_renderer_FrameBuffer_finalize), &jsb_keel_renderer_FrameBuffer_class,
        &jsb_keel_renderer_FrameBuffer_proto, [](se::Class* cls) {
            cls->defineFunction("getHeight", _SE(js_gfx_FrameBuffer_getHeight));
            cls->defineFunction("getWidth", _SE(js_gfx_FrameBuffer_getWidth));
            cls->defineFunction("destroy", _SE(js_gfx_FrameBuffer_destroy));
        });
}
