#pragma once

// How the scene is looked at: projection, clear values, target, stages,
// culling mask and priority. The camera follows a node for its position and
// orientation and fills a view from them each frame.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

class FrameBuffer;
class NodeProxy;

class Camera : public Ref {
public:
    enum ProjectionType : uint8_t { PERSPECTIVE = 0, ORTHOGRAPHIC = 1 };

    Camera();
    ~Camera() override;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    // 0 perspective, any other value orthographic.
    void setType(uint8_t type) { _projection = type; }
    uint8_t getType() const { return _projection; }
    void setColor(float r, float g, float b, float a);
    const View::Color& getColor() const { return _color; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setStencil(int32_t stencil) { _stencil = stencil; }
    int32_t getStencil() const { return _stencil; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }
    void setClearFlags(uint8_t flags) { _clearFlags = flags; }
    uint8_t getClearFlags() const { return _clearFlags; }
    void setStages(const std::vector<std::string>& stages) { _stages = stages; }
    const std::vector<std::string>& getStages() const { return _stages; }
    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    void setNear(float nearPlane) { _near = nearPlane; }
    float getNear() const { return _near; }
    void setFar(float farPlane) { _far = farPlane; }
    float getFar() const { return _far; }
    // Radians.
    void setFov(float fov) { _fov = fov; }
    float getFov() const { return _fov; }
    // Fractions of the target.
    void setRect(float x, float y, float width, float height);
    const View::Rect& getRect() const { return _rect; }
    void setOrthoHeight(float height) { _orthoHeight = height; }
    float getOrthoHeight() const { return _orthoHeight; }
    void setPriority(int32_t priority) { _priority = priority; }
    int32_t getPriority() const { return _priority; }

    // Takes rotation and translation from the matrix; the next matrix update
    // replaces them from the node.
    void setWorldMatrix(const Mat4& matrix);
    const Mat4& getWorldRT() const { return _worldRTMatrix; }
    const Vec3& getWorldPosition() const { return _worldPosition; }
    const Mat4& getViewMatrix() const { return _matView; }
    const Mat4& getProjectionMatrix() const { return _matProj; }
    const Mat4& getViewProjectionMatrix() const { return _matViewProj; }

    // Each needs a node; false (nothing written) without one. A frame
    // buffer's size replaces the target size given.
    bool extractView(View& view, int width, int height);
    bool screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height);
    bool worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height);

private:
    void updateMatrices(int width, int height);

    NodeProxy* _node = nullptr;
    uint8_t _projection = PERSPECTIVE;
    View::Color _color{0.2f, 0.3f, 0.47f, 1.0f};
    float _depth = 1;
    int32_t _stencil = 1;
    int32_t _cullingMask = 1;
    uint8_t _clearFlags = View::kClearColor | View::kClearDepth;
    std::vector<std::string> _stages;
    FrameBuffer* _frameBuffer = nullptr;
    float _near = 0.01f;
    float _far = 1000.0f;
    float _fov = 0.7853982f;
    View::Rect _rect;
    float _orthoHeight = 10;
    Mat4 _worldRTMatrix;
    Vec3 _worldPosition;
    Mat4 _matView;
    Mat4 _matProj;
    Mat4 _matViewProj;
    Mat4 _matInvViewProj;
    int32_t _priority = 0;
};

} // namespace renderer
} // namespace keel
