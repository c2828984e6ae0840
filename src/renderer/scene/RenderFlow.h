#pragma once

// One frame of the native renderer. The scripts make one flow with the
// device, the scene and the forward renderer and call render once per frame
// with the root node: the middleware objects update, the local matrices are
// rebuilt unit by unit and the world matrices and cascaded opacities level by
// level, in place in the node memory (a worker thread takes half of a large
// pass), the node tree is walked so that each node's assembler commits its
// geometry to the model batcher, and the forward renderer draws the scene.
//
// The flow keeps the device and the forward renderer (retained) and follows
// the scene through its weak link: a scene deleted before the flow leaves the
// flow without a scene, and its frames batch and draw nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace keel {
namespace renderer {

class Camera;
class DeviceGraphics;
class ForwardRenderer;
class ModelBatcher;
class NodeProxy;
class ParallelTask;
class Scene;

class RenderFlow {
public:
    // One node of a level list; the proxy takes itself out when it goes.
    struct LevelInfo {
        NodeProxy* node = nullptr;
    };
    enum ParallelStage : int { NONE = 1, LOCAL_MAT = 2, LEVEL = 4 };

    // The local pass runs in parallel above this many live units, a level
    // pass from this many nodes of the level.
    static constexpr size_t kParallelUnits = 4;
    static constexpr size_t kParallelLevelNodes = 500;

    // The flow node proxies keep their levels in: the one made last.
    static RenderFlow* getInstance() { return _instance; }

    RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward);
    ~RenderFlow();
    RenderFlow(const RenderFlow&) = delete;
    RenderFlow& operator=(const RenderFlow&) = delete;

    // One frame; nothing at all without a root, or inside a frame of this
    // flow. With a camera only that camera draws.
    void render(NodeProxy* root, float dt, Camera* camera = nullptr);

    void insertNodeLevel(size_t level, const LevelInfo& info);
    // Takes the node's entry out of the list of that level, if there.
    void removeNodeLevel(size_t level, NodeProxy* node);
    const std::vector<std::vector<LevelInfo>>& getLevels() const { return _levels; }

    // The two passes over the part `threadIndex` gives (splitRange).
    void calculateLocalMatrix(int threadIndex);
    void calculateLevelWorldMatrix(int threadIndex);
    // The items [begin, end) of n that a thread index covers: -1 all of
    // them, 0 the first half, 1 the rest.
    static void splitRange(size_t n, int threadIndex, size_t* begin, size_t* end);

    // Off: every pass runs on the calling thread.
    void setParallelEnabled(bool enabled) { _parallelEnabled = enabled; }
    bool isParallelEnabled() const { return _parallelEnabled; }
    // Passes shared with the worker since the flow was made.
    size_t getParallelPassCount() const { return _parallelPasses; }

    ModelBatcher* getModelBatcher() const { return _batcher; }
    DeviceGraphics* getDevice() const { return _device; }
    ForwardRenderer* getForwardRenderer() const { return _forward; }
    // Null once the scene was deleted.
    Scene* getScene() const { return _scene != nullptr ? *_scene : nullptr; }

private:
    void runLocalPass();
    void runLevelPasses();
    void worldMatrixOf(NodeProxy* node);

    static inline RenderFlow* _instance = nullptr;

    ModelBatcher* _batcher = nullptr;
    std::shared_ptr<Scene*> _scene;
    DeviceGraphics* _device = nullptr;
    ForwardRenderer* _forward = nullptr;
    size_t _level = 0;
    std::vector<std::vector<LevelInfo>> _levels;
    int _parallelStage = NONE;
    size_t _parallelPasses = 0;
    bool _parallelEnabled = true;
    bool _rendering = false;
    ParallelTask* _parallelTask = nullptr;
};

} // namespace renderer
} // namespace keel
