#pragma once

// The renderer the game uses: the stages "opaque", "shadowcast" and
// "transparent", the frame's lights turned into defines that choose shader
// variants, a shadow view per shadow-casting light and a view per camera,
// and the camera, light, shadow and time uniforms the shaders expect.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/RefVector.h"
#include "renderer/core/BaseRenderer.h"
#include "renderer/scene/Light.h"

namespace keel {
namespace renderer {

class Camera;

class ForwardRenderer final : public BaseRenderer {
public:
    // Lights the shaders see, and lights that get a shadow map. Shadow-casting
    // lights beyond kMaxShadowLights light the scene without a shadow.
    static constexpr size_t kMaxLights = 4;
    static constexpr size_t kMaxShadowLights = 2;

    ForwardRenderer();
    ~ForwardRenderer() override;

    // The size is the target of camera views when no application runs.
    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates, Texture2D* defaultTexture,
              int width, int height);

    // One frame: the time advances by dt, the lights are updated, every
    // camera of the scene draws, and the scene's model list is emptied.
    void render(Scene* scene, float dt);
    // The same with one camera, without advancing the time.
    void renderCamera(Camera* camera, Scene* scene);

    // Lights of the last update: shadow-casting ones first.
    const RefVector<Light>& getLights() const { return _lights; }
    const RefVector<Light>& getShadowLights() const { return _shadowLights; }
    // Total time, frame time, frame count, 0.
    const float* getTime() const { return _time; }

private:
    using MatrixArray = std::array<float, 16>;

    void renderViews(Scene* scene, Camera* onlyCamera);
    void updateLights(Scene* scene);
    void updateDefines();
    void setDefine(std::vector<std::string>& names, const char* prefix, size_t index, int32_t value);
    void eraseDefinesFrom(size_t index);
    void targetSize(int& width, int& height) const;

    void opaqueStage(const View& view, std::vector<StageItem>& items);
    void shadowStage(const View& view, std::vector<StageItem>& items);
    void transparentStage(const View& view, std::vector<StageItem>& items);
    void submitCameraUniforms(const View& view);
    void submitLightUniforms();
    void submitShadowLightUniforms();
    void drawItems(std::vector<StageItem>& items);

    RefVector<Light> _lights;
    RefVector<Light> _shadowLights;
    float _time[4] = {0, 0, 0, 0};
    RecyclePool<MatrixArray> _matrixArrays;
    int64_t _numLights = 0;
    int _width = 0;
    int _height = 0;

    // Scratch kept for the whole run.
    std::vector<std::string> _shadowStages;
    std::vector<std::string> _lightTypeNames;
    std::vector<std::string> _shadowTypeNames;
    size_t _definedLights = 0;
    std::string _previousKey;
    Vec3 _cameraPosition;
    Vec3 _forward;
    float _shadowInfo[4] = {0, 0, 0, 0};
    float _shadowMatrices[16 * kMaxShadowLights] = {};
};

} // namespace renderer
} // namespace keel
