#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "Scene": the cameras, lights and views the renderer draws.
//
// A scene is deleted with its script object. A render flow never draws a
// deleted one: it follows the scene through the scene's weak link, and the
// flow's script object keeps the scene's alive (see the RenderFlow binding).

#include "renderer/scene/Scene.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::RefVector;
using keel::renderer::Camera;
using keel::renderer::Light;
using keel::renderer::Scene;
using keel::renderer::View;

namespace {

// The script objects of a list's elements, in order; the list itself is
// not copied, so no reference count changes.
template <typename T>
se::Value listValue(const RefVector<T>& list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        se::Value element;
        native_ptr_to_seval(list[i], &element);
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    return se::Value(array);
}

se::Value lightsOf(const Scene* scene) {
    return listValue(scene->getLights());
}

se::Value camerasOf(const Scene* scene) {
    return listValue(scene->getCameras());
}

// Lists never take null: every walk over them would trip on it.
void addCamera(Scene* scene, jsb::Required<Camera> camera) {
    scene->addCamera(camera.ptr);
}
void addLight(Scene* scene, jsb::Required<Light> light) {
    scene->addLight(light.ptr);
}
void addView(Scene* scene, jsb::Required<View> view) {
    scene->addView(view.ptr);
}

SE_BIND_METHOD(js_renderer_Scene_getCameraCount, Scene, getCameraCount)
SE_BIND_METHOD(js_renderer_Scene_removeCamera, Scene, removeCamera)
SE_BIND_METHOD(js_renderer_Scene_getLightCount, Scene, getLightCount)
SE_BIND_METHOD(js_renderer_Scene_removeView, Scene, removeView)
SE_BIND_METHOD_FN(js_renderer_Scene_getLights, lightsOf)
SE_BIND_METHOD(js_renderer_Scene_removeLight, Scene, removeLight)
SE_BIND_METHOD_FN(js_renderer_Scene_addCamera, addCamera)
// Null for an index at or beyond the count.
SE_BIND_METHOD(js_renderer_Scene_getLight, Scene, getLight)
SE_BIND_METHOD_FN(js_renderer_Scene_addLight, addLight)
SE_BIND_METHOD_FN(js_renderer_Scene_getCameras, camerasOf)
SE_BIND_METHOD(js_renderer_Scene_sortCameras, Scene, sortCameras)
SE_BIND_METHOD(js_renderer_Scene_setDebugCamera, Scene, setDebugCamera)
SE_BIND_METHOD(js_renderer_Scene_reset, Scene, reset)
SE_BIND_METHOD(js_renderer_Scene_getCamera, Scene, getCamera)
SE_BIND_METHOD_FN(js_renderer_Scene_addView, addView)
JSB_RENDERER_DELETE_FINALIZER(js_keel_renderer_Scene_finalize, Scene)
JSB_RENDERER_CONSTRUCTOR(js_renderer_Scene_constructor, Scene, jsb_keel_renderer_Scene_class,
                         js_keel_renderer_Scene_finalize)

} // namespace

#define JSB_SCENE_METHOD(name) cls->defineFunction(#name, _SE(js_renderer_Scene_##name));

bool js_register_renderer_Scene(se::Object* ns) {
    return jsb_register_class<Scene>(
        "Scene", ns, nullptr, _SE(js_renderer_Scene_constructor), _SE(js_keel_renderer_Scene_finalize),
        &jsb_keel_renderer_Scene_class, &jsb_keel_renderer_Scene_proto, [](se::Class* cls) {
            JSB_SCENE_METHOD(getCameraCount)
            JSB_SCENE_METHOD(removeCamera)
            JSB_SCENE_METHOD(getLightCount)
            JSB_SCENE_METHOD(removeView)
            JSB_SCENE_METHOD(getLights)
            JSB_SCENE_METHOD(removeLight)
            JSB_SCENE_METHOD(addCamera)
            JSB_SCENE_METHOD(getLight)
            JSB_SCENE_METHOD(addLight)
            JSB_SCENE_METHOD(getCameras)
            JSB_SCENE_METHOD(sortCameras)
            JSB_SCENE_METHOD(setDebugCamera)
            JSB_SCENE_METHOD(reset)
            JSB_SCENE_METHOD(getCamera)
            JSB_SCENE_METHOD(addView)
        });
}
