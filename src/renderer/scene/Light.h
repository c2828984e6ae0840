#pragma once

// A light of the scene: colour, intensity, range, spot cone and shadow
// settings. It follows a node, computes the uniform values the forward
// renderer sends and, when it casts shadows, owns a shadow map and fills the
// view of its shadow pass.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace keel {
namespace renderer {

class DeviceGraphics;
class FrameBuffer;
class NodeProxy;
class RenderBuffer;
class Texture2D;
class View;

class Light : public Ref {
public:
    enum LightType : int32_t { DIRECTIONAL = 0, POINT = 1, SPOT = 2, AMBIENT = 3 };
    // Shadow type 0 casts no shadow; any other value does.
    static constexpr int32_t kShadowNone = 0;

    Light();
    ~Light() override;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setType(int32_t type) { _type = type; }
    int32_t getType() const { return _type; }
    void setColor(float r, float g, float b);
    const Vec3& getColor() const { return _color; }
    void setIntensity(float intensity);
    float getIntensity() const { return _intensity; }
    void setRange(float range) { _range = range; }
    float getRange() const { return _range; }
    void setSpotAngle(float angle);
    float getSpotAngle() const { return _spotAngle; }
    void setSpotExp(float exponent);
    float getSpotExp() const { return _spotExp; }
    void setShadowType(int32_t type) { _shadowType = type; }
    int32_t getShadowType() const { return _shadowType; }
    void setShadowResolution(int32_t resolution) { _shadowResolution = resolution; }
    int32_t getShadowResolution() const { return _shadowResolution; }
    void setShadowBias(float bias) { _shadowBias = bias; }
    float getShadowBias() const { return _shadowBias; }
    void setShadowDarkness(float darkness) { _shadowDarkness = darkness; }
    float getShadowDarkness() const { return _shadowDarkness; }
    void setShadowMinDepth(float depth) { _shadowMinDepth = depth; }
    // 1 for a directional light, whatever was stored.
    float getShadowMinDepth() const;
    void setShadowMaxDepth(float depth) { _shadowMaxDepth = depth; }
    float getShadowMaxDepth() const;
    void setShadowDepthScale(float scale) { _shadowDepthScale = scale; }
    float getShadowDepthScale() const { return _shadowDepthScale; }
    void setFrustumEdgeFalloff(int32_t falloff) { _frustumEdgeFalloff = falloff; }
    int32_t getFrustumEdgeFalloff() const { return _frustumEdgeFalloff; }
    void setShadowFrustumSize(float size) { _shadowFrustumSize = size; }
    float getShadowFrustumSize() const { return _shadowFrustumSize; }
    void setSpotAngleScale(float scale) { _spotAngleScale = scale; }

    const Vec3& getColorUniform() const { return _colorUniform; }
    const Vec3& getDirectionUniform() const { return _directionUniform; }
    const Vec3& getPositionUniform() const { return _positionUniform; }
    // cos(spot angle / 2), then the spot exponent.
    const float* getSpotAngleUniform() const { return _spotUniform; }
    const Mat4& getViewProjMatrix() const { return _viewProjMatrix; }
    Mat4 getViewPorjMatrix() const { return _viewProjMatrix; }
    Texture2D* getShadowMap() const { return _shadowMap; }
    FrameBuffer* getShadowFrameBuffer() const { return _shadowFrameBuffer; }
    // The node's world matrix now; the identity without a node.
    Mat4 getWorldMatrix() const;
    // Rotation and translation of the matrix; the next update takes the node's.
    void setWorldMatrix(const Mat4& matrix);

    // Directional and spot lights project shadows; other types do not.
    bool hasShadowProjection() const;
    // A shadow type is set and the light type can project it.
    bool castsShadows() const;

    // Direction and position from the node; a shadow-casting light makes its
    // shadow map (kept while the resolution stays). False without a node.
    bool update(DeviceGraphics* device);
    // The view of the shadow pass. False without a node, and for a light
    // type without shadow projection.
    bool extractView(View& view, const std::vector<std::string>& stages);

private:
    void destroyShadowMap();
    bool createShadowMap(DeviceGraphics* device, uint16_t size);

    int32_t _type = DIRECTIONAL;
    Vec3 _color{1, 1, 1};
    float _intensity = 1;
    float _range = 1;
    float _spotAngle = 1.0471976f;
    float _spotExp = 1;
    Vec3 _directionUniform;
    Vec3 _positionUniform;
    Vec3 _colorUniform{1, 1, 1};
    float _spotUniform[2] = {0, 1};
    int32_t _shadowType = kShadowNone;
    FrameBuffer* _shadowFrameBuffer = nullptr;
    Texture2D* _shadowMap = nullptr;
    RenderBuffer* _shadowDepthBuffer = nullptr;
    int32_t _shadowResolution = 1024;
    float _shadowBias = 0.0005f;
    float _shadowDarkness = 1;
    float _shadowMinDepth = 1;
    float _shadowMaxDepth = 1000;
    float _shadowDepthScale = 50;
    int32_t _frustumEdgeFalloff = 0;
    Mat4 _viewProjMatrix;
    float _spotAngleScale = 1;
    float _shadowFrustumSize = 50;
    Mat4 _worldMatrix;
    Mat4 _worldRTMatrix;
    NodeProxy* _node = nullptr;
    Vec3 _forward{0, 0, -1};
    bool _warnedShadowType = false;
};

} // namespace renderer
} // namespace keel
