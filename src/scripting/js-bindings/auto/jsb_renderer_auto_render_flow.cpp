#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "RenderFlow": one frame of the native renderer per call of render.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"

using keel::renderer::DeviceGraphics;
using keel::renderer::ForwardRenderer;
using keel::renderer::RenderFlow;
using keel::renderer::Scene;

namespace {

// Collecting a scene's script object deletes the scene: the flow's script
// object holds the scene's, out of the scripts' reach, while it may draw it.
void keepScene(se::Object* flowObject, se::Object* sceneObject) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope handleScope(isolate);
    const v8::Local<v8::Private> key =
        v8::Private::ForApi(isolate, v8::String::NewFromUtf8Literal(isolate, "keel.RenderFlow.scene"));
    flowObject->_getJSObject()->SetPrivate(engine->_getContext(), key, sceneObject->_getJSObject()).FromMaybe(false);
}

// (device, scene, forward renderer): exactly three, all bound objects of
// their classes; a flow without one of them could only fail later.
bool constructRenderFlow(se::State& s, const jsb::BindingSite& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 3) {
        jsb::detail::reportArgumentCount(site, args.size(), 3);
        return false;
    }
    DeviceGraphics* device = nullptr;
    Scene* scene = nullptr;
    ForwardRenderer* forward = nullptr;
    bool ok = seval_to_native_ptr(args[0], &device);
    ok &= seval_to_native_ptr(args[1], &scene);
    ok &= seval_to_native_ptr(args[2], &forward);
    if (!ok || device == nullptr || scene == nullptr || forward == nullptr) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    if (!jsb_renderer_bind_new(s, new (std::nothrow) RenderFlow(device, scene, forward))) {
        return false;
    }
    keepScene(s.thisObject(), args[1].toObject());
    return true;
}

SE_BIND_METHOD_OPT(js_renderer_RenderFlow_render, RenderFlow, render, 2)
JSB_RENDERER_DELETE_FINALIZER(js_keel_renderer_RenderFlow_finalize, RenderFlow)

bool js_renderer_RenderFlow_constructor(se::State& s) {
    const jsb::BindingSite site{"js_renderer_RenderFlow_constructor", JSB_SOURCE_FILE, __LINE__};
    return constructRenderFlow(s, site);
}
SE_BIND_CTOR_AT(js_renderer_RenderFlow_constructor, jsb_keel_renderer_RenderFlow_class,
                js_keel_renderer_RenderFlow_finalize, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_renderer_RenderFlow(se::Object* ns) {
    return jsb_register_class<RenderFlow>(
        "RenderFlow", ns, nullptr, _SE(js_renderer_RenderFlow_constructor), _SE(js_keel_renderer_RenderFlow_finalize),
        &jsb_keel_renderer_RenderFlow_class, &jsb_keel_renderer_RenderFlow_proto,
        [](se::Class* cls) { cls->defineFunction("render", _SE(js_renderer_RenderFlow_render)); });
}
