#pragma once

// The renderer's world for one frame: the cameras, lights and views the
// scripts register, and the models committed while the scene is walked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/RefVector.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

class Model;

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Append and retain; the same object may be added twice.
    void addCamera(Camera* camera);
    void addLight(Light* light);
    void addView(View* view);
    // Remove and release the first occurrence; absent objects are ignored.
    void removeCamera(Camera* camera);
    void removeLight(Light* light);
    void removeView(View* view);

    size_t getCameraCount() const { return _cameras.size(); }
    size_t getLightCount() const { return _lights.size(); }
    // Null for an index outside the list.
    Camera* getCamera(size_t index) const { return index < _cameras.size() ? _cameras[index] : nullptr; }
    Light* getLight(size_t index) const { return index < _lights.size() ? _lights[index] : nullptr; }
    const RefVector<Camera>& getCameras() const { return _cameras; }
    const RefVector<Light>& getLights() const { return _lights; }
    const RefVector<View>& getViews() const { return _views; }

    void setDebugCamera(Camera* camera);
    Camera* getDebugCamera() const { return _debugCamera; }

    // The models of this frame (not retained; the batcher owns them).
    void addModel(Model* model) { _models.push_back(model); }
    void removeModels() { _models.clear(); }
    const std::vector<Model*>& getModels() const { return _models; }
    // Makes every listed model visible to every view.
    void reset();
    // Ascending priority; cameras of equal priority keep their order.
    void sortCameras();

    // Holds this scene until it is deleted, then null: for holders that may
    // outlive it (the render flow).
    const std::shared_ptr<Scene*>& getWeakLink() const { return _weakLink; }

private:
    RefVector<Camera> _cameras;
    RefVector<Light> _lights;
    std::vector<Model*> _models;
    RefVector<View> _views;
    Camera* _debugCamera = nullptr;
    std::shared_ptr<Scene*> _weakLink = std::make_shared<Scene*>(this);
};

} // namespace renderer
} // namespace keel
