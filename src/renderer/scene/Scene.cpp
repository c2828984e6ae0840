/*
 * Keeps the scene's cameras, lights and views in reference-counting vectors, the frame's models in
 * a plain list, and one retained debug camera.
 */
#include "renderer/scene/Scene.h"

#include "renderer/core/Model.h"

namespace keel {
namespace renderer {

Scene::Scene() { _models.reserve(500); }

// The weak link is nulled first, so a render flow holding it sees no scene from then on.
Scene::~Scene() {
    *_weakLink = nullptr;
    setDebugCamera(nullptr);
}

void Scene::addCamera(Camera* camera) { _cameras.pushBack(camera); }

void Scene::addLight(Light* light) { _lights.pushBack(light); }

void Scene::addView(View* view) { _views.pushBack(view); }

void Scene::removeCamera(Camera* camera) { _cameras.eraseObject(camera); }

void Scene::removeLight(Light* light) { _lights.eraseObject(light); }

void Scene::removeView(View* view) { _views.eraseObject(view); }

void Scene::setDebugCamera(Camera* camera) {
    if (camera == _debugCamera) {
        return;
    }
    // The new camera is retained before the old one is released.
    if (camera != nullptr) {
        camera->retain();
    }
    if (_debugCamera != nullptr) {
        _debugCamera->release();
    }
    _debugCamera = camera;
}

void Scene::reset() {
    for (Model* model : _models) {
        // -1 sets every bit of the mask.
        model->cullingMask = -1;
    }
}

void Scene::sortCameras() {
    _cameras.stableSort([](const Camera* a, const Camera* b) { return a->getPriority() < b->getPriority(); });
}

} // namespace renderer
} // namespace keel
