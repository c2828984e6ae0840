#pragma once

// The objects that produce their own geometry every frame (skeletons,
// particle systems) and the frame protocol the render flow drives: update
// at the start of the frame, before the node matrices are computed, and
// render after them, before the node tree is walked. render rewinds the
// shared mesh buffers (one per vertex format), lets every object append its
// geometry and record its batches, uploads the buffers and keeps the objects
// in ascending render order for the next frame.
//
// The manager does not retain the objects: each unregisters (removeTimer)
// before it goes. Registering and unregistering during a walk is safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace keel {
namespace middleware {

class MeshBuffer;

class IMiddleware {
public:
    virtual ~IMiddleware() = default;
    // Advances the object's own state by dt seconds.
    virtual void update(float dt) = 0;
    // Appends this frame's geometry to the mesh buffer of its format and
    // records its batches.
    virtual void render(float dt) = 0;
    // Its node's traversal stamp of the previous frame.
    virtual uint32_t getRenderOrder() const = 0;
};

class MiddlewareManager {
public:
    static MiddlewareManager* getInstance();
    // The next getInstance makes a new manager. Asked for inside the
    // manager's own walk (an object's update or render calling the
    // scripts), the old one walks no further object and is deleted when
    // that walk ends: the object that asked still uses it and its mesh
    // buffers.
    static void destroyInstance();
    // 1, 2, 3, ... from process start, across instances; never 0.
    static uint8_t generateModuleID();

    // A walk asked for from inside a walk (an object's update or render)
    // does nothing: the list and the mesh buffers are in use.
    void update(float dt);
    void render(float dt);
    // Registers; an object whose removal is pending during a walk stays
    // registered.
    void addTimer(IMiddleware* object);
    // Unregisters, at the end of the walk when one is going on (the walk
    // skips the object from now on).
    void removeTimer(IMiddleware* object);
    // The mesh buffer of a vertex format, made on first use.
    MeshBuffer* getMeshBuffer(int vertexFormat);
    // While render walks the objects.
    bool isRendering() const { return _isRendering; }

    const std::vector<IMiddleware*>& getObjects() const { return _updateList; }
    size_t getMeshBufferCount() const { return _meshBuffers.size(); }

    // A separate manager (a script `new`); the frame uses getInstance's.
    MiddlewareManager() = default;
    ~MiddlewareManager();

private:
    bool isWalking() const { return _isUpdating || _isRendering; }
    bool isRemovalPending(const IMiddleware* object) const;
    void clearRemoveList();
    // Ends a walk: the manager deletes itself when it was destroyed during
    // it. The caller touches nothing of it afterwards.
    void endWalk();

    static inline MiddlewareManager* _instance = nullptr;
    static inline uint8_t _moduleCounter = 0;

    bool _isRendering = false;
    bool _isUpdating = false;
    bool _destroyAfterWalk = false;
    std::vector<IMiddleware*> _updateList;
    std::vector<IMiddleware*> _removeList;
    std::map<int, MeshBuffer*> _meshBuffers;
};

} // namespace middleware
} // namespace keel
