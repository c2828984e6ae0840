// Exposes the native BaseRenderer to scripts as "Base" and ForwardRenderer as "ForwardRenderer".
// ForwardRenderer's prototype chains to Base's, so it inherits getProgramLib, while its own init
// shadows the base one. Both classes are built with no arguments and give back their reference
// when collected. On each init path, jsb_renderer_forget_program_lib runs on the renderer only
// after the arguments are accepted and just before the native init. The native init's result is
// returned to the script as a boolean.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "Base" (the native BaseRenderer) and "ForwardRenderer".

#include <string>
#include <vector>

#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Scene.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto_program_lib.hpp"

using keel::renderer::BaseRenderer;
using keel::renderer::DeviceGraphics;
using keel::renderer::ForwardRenderer;
using keel::renderer::ProgramLib;
using keel::renderer::Texture2D;
using Templates = std::vector<ProgramLib::Template>;

namespace {

// --- Base ---

SE_BIND_METHOD_FN(js_renderer_BaseRenderer_getProgramLib, jsb_renderer_program_lib_of)

// (device, templates) or (device, templates, default texture). A form whose
// arguments do not convert is passed over like one of another count.
bool initBase(se::State& s, const jsb::BindingSite& site) {
    // With no bound native, the call is reported and fails before any argument is read.
    auto* renderer = static_cast<BaseRenderer*>(s.nativeThisObject());
    if (renderer == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    const se::ValueArray& args = s.args();
    DeviceGraphics* device = nullptr;
    Templates templates;
    Texture2D* defaultTexture = nullptr;
    bool fits = args.size() == 2 || args.size() == 3;
    if (fits) {
        fits = jsb::ArgConverter<DeviceGraphics*>::convert(args[0], &device);
        // The `&=` still runs this conversion after a failed one, because only the combined result
        // decides whether the form fits.
        fits &= jsb::ArgConverter<Templates>::convert(args[1], &templates);
        // The `||` skips the texture conversion for two arguments, so a two-argument call never
        // reads args[2]. A three-argument call needs all three to convert.
        fits &= args.size() == 2 || jsb::ArgConverter<Texture2D*>::convert(args[2], &defaultTexture);
    }
    if (!fits) {
        // The message names only the count, so (device, 5) is reported as a call with 2 arguments
        // even though 2 is an accepted count.
        jsb::detail::reportArgumentCountOnly(site, args.size());
        return false;
    }
    // Reached only with accepted arguments, so a rejected call leaves the renderer and its program
    // library untouched.
    jsb_renderer_forget_program_lib(renderer);
    const bool done =
        args.size() == 2 ? renderer->init(device, templates) : renderer->init(device, templates, defaultTexture);
    // A failed native init comes back to the script as the value false, while the binding itself
    // still returns true.
    s.rval().setBoolean(done);
    return true;
}
JSB_BINDING(js_renderer_BaseRenderer_init, initBase(s, site))

JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_BaseRenderer_finalize, BaseRenderer)
JSB_RENDERER_CONSTRUCTOR(js_renderer_BaseRenderer_constructor, BaseRenderer, jsb_keel_renderer_BaseRenderer_class,
                         js_keel_renderer_BaseRenderer_finalize)

// --- ForwardRenderer ---

bool initForward(ForwardRenderer* renderer, DeviceGraphics* device, const Templates& templates,
                 Texture2D* defaultTexture, int32_t width, int32_t height) {
    // Same order as initBase: forget first, then the native init, whose result becomes the
    // script's return value.
    jsb_renderer_forget_program_lib(renderer);
    return renderer->init(device, templates, defaultTexture, width, height);
}

SE_BIND_METHOD(js_renderer_ForwardRenderer_renderCamera, ForwardRenderer, renderCamera)
SE_BIND_METHOD_FN(js_renderer_ForwardRenderer_init, initForward)
SE_BIND_METHOD_OPT(js_renderer_ForwardRenderer_render, ForwardRenderer, render, 1)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_ForwardRenderer_finalize, ForwardRenderer)
JSB_RENDERER_CONSTRUCTOR(js_renderer_ForwardRenderer_constructor, ForwardRenderer,
                         jsb_keel_renderer_ForwardRenderer_class, js_keel_renderer_ForwardRenderer_finalize)

} // namespace

// Base has no parent prototype. This must run before js_register_renderer_ForwardRenderer, which
// passes jsb_keel_renderer_BaseRenderer_proto by value and so needs it already filled in here.
bool js_register_renderer_Base(se::Object* ns) {
    return jsb_register_class<BaseRenderer>(
        "Base", ns, nullptr, _SE(js_renderer_BaseRenderer_constructor), _SE(js_keel_renderer_BaseRenderer_finalize),
        &jsb_keel_renderer_BaseRenderer_class, &jsb_keel_renderer_BaseRenderer_proto, [](se::Class* cls) {
            cls->defineFunction("getProgramLib", _SE(js_renderer_BaseRenderer_getProgramLib));
            cls->defineFunction("init", _SE(js_renderer_BaseRenderer_init));
        });
}

bool js_register_renderer_ForwardRenderer(se::Object* ns) {
    return jsb_register_class<ForwardRenderer>(
        "ForwardRenderer", ns, jsb_keel_renderer_BaseRenderer_proto, _SE(js_renderer_ForwardRenderer_constructor),
        _SE(js_keel_renderer_ForwardRenderer_finalize), &jsb_keel_renderer_ForwardRenderer_class,
        &jsb_keel_renderer_ForwardRenderer_proto, [](se::Class* cls) {
            cls->defineFunction("renderCamera", _SE(js_renderer_ForwardRenderer_renderCamera));
            // Defined on ForwardRenderer's own prototype, so it shadows Base's init. It takes
            // device, templates, default texture, width and height through initForward.
            cls->defineFunction("init", _SE(js_renderer_ForwardRenderer_init));
            cls->defineFunction("render", _SE(js_renderer_ForwardRenderer_render));
        });
}
