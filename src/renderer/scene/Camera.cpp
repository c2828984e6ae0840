/*
 * Turns a camera's settings and its node's world transform into matrices, a filled view, and
 * conversions between screen and world points. updateMatrices rebuilds the view, projection,
 * view-projection and inverse view-projection from the node and the target's aspect. extractView,
 * screenToWorld and worldToScreen each call it first, so each reflects the node as it is at that
 * moment, and values from setWorldMatrix last only until then. The node and frame buffer are held
 * through replaceRetained and let go of in the destructor.
 */
#include "renderer/scene/Camera.h"

#include "math/MathUtil.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

namespace {

// A target without area has no shape: projections then assume a square.
float aspectOf(int width, int height) {
    // For example, 1920 by 1080 gives about 1.78, while a zero height gives 1 and is never divided
    // by.
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

} // namespace

Camera::Camera() = default;

Camera::~Camera() {
    // Passing nullptr through the same replaceRetained path the setters use undoes whatever
    // setNode and setFrameBuffer took.
    replaceRetained<NodeProxy>(_node, nullptr);
    replaceRetained<FrameBuffer>(_frameBuffer, nullptr);
}

void Camera::setNode(NodeProxy* node) { replaceRetained(_node, node); }

void Camera::setFrameBuffer(FrameBuffer* frameBuffer) { replaceRetained(_frameBuffer, frameBuffer); }

void Camera::setColor(float r, float g, float b, float a) { _color = {r, g, b, a}; }

void Camera::setRect(float x, float y, float width, float height) { _rect = {x, y, width, height}; }

void Camera::setWorldMatrix(const Mat4& matrix) {
    Quaternion rotation;
    Vec3 translation;
    // Scale is dropped (nullptr), so the view matrix is the inverse of a rigid transform only.
    matrix.decompose(nullptr, &rotation, &translation);
    _worldPosition = translation;
    Mat4::createTranslation(translation, &_worldRTMatrix);
    _worldRTMatrix.rotate(rotation);
    _matView = _worldRTMatrix.getInversed();
}

void Camera::updateMatrices(int width, int height) {
    _node->getWorldRT(_worldRTMatrix);
    _matView = _worldRTMatrix.getInversed();
    const float aspect = aspectOf(width, height);
    // Any type other than PERSPECTIVE takes this branch. With orthoHeight 10 and aspect 2, x spans
    // -20 to 20 and y spans -10 to 10.
    if (_projection != PERSPECTIVE) {
        const float x = aspect * _orthoHeight;
        Mat4::createOrthographicOffCenter(-x, x, -_orthoHeight, _orthoHeight, _near, _far, &_matProj);
    } else {
        // Converts the radian field of view to degrees: the default 0.7853982 becomes about 45.
        Mat4::createPerspective(static_cast<float>(static_cast<double>(_fov) / 3.1415926 * 180.0), aspect, _near, _far,
                                &_matProj);
    }
    Mat4::multiply(_matProj, _matView, &_matViewProj);
    // The inverse is kept for screenToWorld, which unprojects through it.
    _matInvViewProj = _matViewProj.getInversed();
}

bool Camera::extractView(View& view, int width, int height) {
    if (_node == nullptr) {
        return false;
    }
    if (_frameBuffer != nullptr) {
        width = _frameBuffer->getWidth();
        height = _frameBuffer->getHeight();
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The rect is in fractions of the target. For example, (0.5, 0, 0.5, 1) on 800 by 600 gives x
    // 400, width 400 and height 600.
    view.rect = {_rect.x * w, _rect.y * h, _rect.w * w, _rect.h * h};
    view.color = _color;
    view.depth = _depth;
    view.stencil = _stencil;
    view.clearFlags = _clearFlags;
    updateMatrices(width, height);
    view.matView = _matView;
    view.matViewInv = _worldRTMatrix;
    view.matProj = _matProj;
    view.matViewProj = _matViewProj;
    view.matInvViewProj = _matInvViewProj;
    view.stages = _stages;
    view.frameBuffer = _frameBuffer;
    view.cullingMask = _cullingMask;
    // Camera views have no shadow light; Light::extractView is what sets one.
    view.shadowLight = nullptr;
    return true;
}

bool Camera::screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height) {
    if (_node == nullptr) {
        return false;
    }
    updateMatrices(width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cx = _rect.x * w;
    const float cy = _rect.y * h;
    const float cw = _rect.w * w;
    const float ch = _rect.h * h;
    // Maps the viewport to -1..1. With x 0 and width 800, a screen x of 600 gives (600 * 2 / 800)
    // - 1 = 0.5.
    const float nx = (screenPos.x - cx) * 2.0f / cw - 1.0f;
    const float ny = (screenPos.y - cy) * 2.0f / ch - 1.0f;
    if (_projection != PERSPECTIVE) {
        Vec3::transformMat4(Vec3(nx, ny, screenPos.z * 2.0f - 1.0f), _matInvViewProj, &out);
        return true;
    }
    // Perspective unprojects only the far-plane point, then moves along the ray from the node's
    // current position. t runs from near/far at z 0 (0.00001 with the defaults) to 1 at z 1.
    Vec3 farPoint;
    Vec3::transformMat4(Vec3(nx, ny, 1.0f), _matInvViewProj, &farPoint);
    _node->getWorldPosition(_worldPosition);
    const float t = MathUtil::lerp(_near / _far, 1.0f, screenPos.z);
    out = _worldPosition * (1.0f - t) + farPoint * t;
    return true;
}

bool Camera::worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height) {
    if (_node == nullptr) {
        return false;
    }
    updateMatrices(width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cx = _rect.x * w;
    const float cy = _rect.y * h;
    const float cw = _rect.w * w;
    const float ch = _rect.h * h;
    Vec3::transformMat4(worldPos, _matViewProj, &out);
    // This is the reverse of screenToWorld's mapping. An NDC x of 0.5 on a viewport from 0 with
    // width 800 lands at 600, and depth goes from -1..1 to 0..1.
    out.x = cx + (out.x + 1.0f) * 0.5f * cw;
    out.y = cy + (out.y + 1.0f) * 0.5f * ch;
    out.z = out.z * 0.5f + 0.5f;
    return true;
}

} // namespace renderer
} // namespace keel
