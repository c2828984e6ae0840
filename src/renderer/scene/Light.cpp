/*
 * Keeps a light's derived uniforms and its shadow resources in step with its settings and node.
 * The setters recompute the colour uniform (colour times intensity) and the spot uniform (cosine
 * of half the cone, then the exponent) as they go. update reads the node's world matrix for
 * direction and position, then makes, keeps or frees a shadow map of texture, depth buffer and
 * frame buffer. The map's size is the smaller of the requested resolution and the GL limit.
 * extractView builds the shadow pass view on that frame buffer and stores its view-projection for
 * getViewProjMatrix.
 */
#include "renderer/scene/Light.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

namespace {

// The pointer is nulled after release, so a repeated call and later null checks see nothing held.
template <typename T> void releaseAndClear(T*& object) {
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

// The largest square both a texture and a depth buffer can be, at most 16
// bits; asked of GL until it gives an answer.
int32_t maxShadowMapSize() {
    // The size is static, so every light shares it. If both queries leave their values at 0, size
    // stays 0 and the query is made again on the next call. For example, a texture limit of 4096
    // and a render buffer limit of 8192 give 4096. The cap at UINT16_MAX keeps update's cast to
    // uint16_t from wrapping.
    static int32_t size = 0;
    if (size <= 0) {
        GLint texture = 0;
        GLint renderBuffer = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderBuffer);
        size = std::min<int32_t>({texture, renderBuffer, UINT16_MAX});
    }
    return size;
}

} // namespace

Light::Light() {
    // The same rule as setSpotAngle: cos of half the cone.
    _spotUniform[0] = std::cos(_spotAngle * 0.5f);
    _spotUniform[1] = _spotExp;
}

Light::~Light() {
    destroyShadowMap();
    releaseAndClear(_node);
}

void Light::setNode(NodeProxy* node) {
    // Setting the same node again returns early, so its reference count is not touched.
    if (node == _node) {
        return;
    }
    if (node != nullptr) {
        node->retain();
    }
    releaseAndClear(_node);
    _node = node;
}

void Light::setColor(float r, float g, float b) {
    _color = Vec3(r, g, b);
    // The colour uniform is premultiplied: colour (1, 0.5, 0) at intensity 2 sends (2, 1, 0).
    _colorUniform = _color * _intensity;
}

void Light::setIntensity(float intensity) {
    _intensity = intensity;
    _colorUniform = _color * _intensity;
}

void Light::setSpotAngle(float angle) {
    _spotAngle = angle;
    _spotUniform[0] = std::cos(angle * 0.5f);
}

void Light::setSpotExp(float exponent) {
    _spotExp = exponent;
    _spotUniform[1] = exponent;
}

float Light::getShadowMinDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMinDepth; }

float Light::getShadowMaxDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMaxDepth; }

bool Light::hasShadowProjection() const { return _type == DIRECTIONAL || _type == SPOT; }

bool Light::castsShadows() const { return _shadowType != kShadowNone && hasShadowProjection(); }

Mat4 Light::getWorldMatrix() const { return _node != nullptr ? _node->getWorldMatrix() : Mat4(); }

void Light::setWorldMatrix(const Mat4& matrix) {
    _worldMatrix = matrix;
    Quaternion rotation;
    Vec3 translation;
    matrix.decompose(nullptr, &rotation, &translation);
    Mat4::createTranslation(translation, &_worldRTMatrix);
    _worldRTMatrix.rotate(rotation);
}

bool Light::update(DeviceGraphics* device) {
    if (_node == nullptr) {
        return false;
    }
    _worldMatrix = _node->getWorldMatrix();
    // The fixed forward (0, 0, -1) is turned by the node's matrix as a direction; the translation
    // becomes the position uniform.
    _worldMatrix.transformVector(_forward, &_directionUniform);
    _worldMatrix.getTranslation(&_positionUniform);
    // A point or ambient light with a shadow type logs once per light, then never again.
    if (_shadowType != kShadowNone && !hasShadowProjection() && !_warnedShadowType) {
        gfxLog("W/renderer (167): Shadow of this light type is not supported");
        _warnedShadowType = true;
    }
    // Lights that don't cast shadows free any map left from an earlier setting.
    if (!castsShadows()) {
        destroyShadowMap();
        return true;
    }
    // For example, a resolution of 4096 against a limit of 2048 gives 2048, and a zero or negative
    // resolution gives the refusal below.
    const int32_t size = std::min(_shadowResolution, maxShadowMapSize());
    if (size <= 0) {
        gfxLog("W/renderer: shadow resolution %d refused", _shadowResolution);
        destroyShadowMap();
        return true;
    }
    // The shadow map is kept from frame to frame while its size stays.
    if (_shadowMap != nullptr && _shadowMap->getWidth() == size) {
        return true;
    }
    destroyShadowMap();
    // Failure is only logged inside createShadowMap. _shadowMap stays null, so the next update
    // tries again.
    createShadowMap(device, static_cast<uint16_t>(size));
    return true;
}

void Light::destroyShadowMap() {
    // The frame buffer is released first, then the texture and depth buffer attached to it.
    releaseAndClear(_shadowFrameBuffer);
    releaseAndClear(_shadowMap);
    releaseAndClear(_shadowDepthBuffer);
}

bool Light::createShadowMap(DeviceGraphics* device, uint16_t size) {
    // nothrow turns an allocation failure into nullptr, which the made check below catches.
    auto* texture = new (std::nothrow) Texture2D();
    auto* depth = new (std::nothrow) RenderBuffer();
    auto* frameBuffer = new (std::nothrow) FrameBuffer();
    Texture::Options options;
    options.anisotropy = 1;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.width = size;
    options.height = size;
    options.wrapS = GL_CLAMP_TO_EDGE;
    options.wrapT = GL_CLAMP_TO_EDGE;
    options.minFilter = options.magFilter = options.mipFilter = 1;
    options.genMipmaps = false;
    // Short-circuiting skips the remaining inits once one fails. On failure all three objects are
    // released and the members stay null.
    const bool made = texture != nullptr && depth != nullptr && frameBuffer != nullptr &&
                      texture->init(device, options) && depth->init(device, GL_DEPTH_COMPONENT16, size, size) &&
                      frameBuffer->init(device, size, size);
    if (!made) {
        releaseAndClear(texture);
        releaseAndClear(depth);
        releaseAndClear(frameBuffer);
        gfxLog("E/renderer: the shadow map of %dx%d could not be made", size, size);
        return false;
    }
    frameBuffer->setColorBuffer(texture, 0);
    frameBuffer->setDepthBuffer(depth);
    _shadowMap = texture;
    _shadowDepthBuffer = depth;
    _shadowFrameBuffer = frameBuffer;
    return true;
}

bool Light::extractView(View& view, const std::vector<std::string>& stages) {
    if (_node == nullptr || !hasShadowProjection()) {
        return false;
    }
    // Without a map, the requested resolution is used, which can differ from the clamped size
    // update would choose.
    const float resolution = static_cast<float>(_shadowMap != nullptr ? _shadowMap->getWidth() : _shadowResolution);
    view.shadowLight = this;
    view.rect = {0, 0, resolution, resolution};
    view.color = {1, 1, 1, 1};
    view.depth = 1;
    view.stencil = 1;
    view.clearFlags = View::kClearColor | View::kClearDepth;
    view.stages = stages;
    view.frameBuffer = _shadowFrameBuffer;
    _node->getWorldRT(_worldRTMatrix);
    view.matView = _worldRTMatrix.getInversed();
    view.matViewInv = _worldRTMatrix;
    if (_type == DIRECTIONAL) {
        // A directional light gets a square orthographic box: the default size 50 spans -25 to 25.
        const float s = _shadowFrustumSize * 0.5f;
        Mat4::createOrthographicOffCenter(-s, s, -s, s, _shadowMinDepth, _shadowMaxDepth, &view.matProj);
    } else {
        // A spot light's cone, scaled and converted from radians to degrees, with aspect 1 for the
        // square map.
        Mat4::createPerspective(
            static_cast<float>(static_cast<double>(_spotAngle * _spotAngleScale) / 3.1415926 * 180.0), 1.0f,
            _shadowMinDepth, _shadowMaxDepth, &view.matProj);
    }
    Mat4::multiply(view.matProj, view.matView, &view.matViewProj);
    view.matInvViewProj = view.matViewProj.getInversed();
    // Stored so getViewProjMatrix gives the matrix of the last shadow view.
    _viewProjMatrix = view.matViewProj;
    // -1 sets every bit, so the shadow pass culls no layer.
    view.cullingMask = -1;
    return true;
}

} // namespace renderer
} // namespace keel
