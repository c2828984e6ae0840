/*
 * Draws a scene by forward rendering: render or renderCamera resets the per-frame pools, updates
 * the lights, renders every requested view in order, then empties the scene's model list.
 * updateLights puts shadow-casting lights first, requests a shadow view for each of the first
 * kMaxShadowLights, and rebuilds the light-type defines only when a key built from the lights
 * changes. Each stage uploads the camera, light and shadow uniforms from that shared state before
 * drawing its items; the transparent stage sorts them first.
 */
#include "renderer/core/ForwardRenderer.h"

#include <algorithm>
#include <cstring>

#include "base/SaturatingCast.h"
#include "platform/Application.h"
#include "renderer/core/BuiltinUniforms.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Model.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

namespace {

// Stage names registered in init and define names this renderer writes; KL_CASTING_SHADOW is
// instead read from each item's effect in shadowStage.
const std::string kOpaque = "opaque";
const std::string kShadowCast = "shadowcast";
const std::string kTransparent = "transparent";
const std::string kCastingShadow = "KL_CASTING_SHADOW";
const std::string kNumLights = "KL_NUM_LIGHTS";
const std::string kNumShadowLights = "KL_NUM_SHADOW_LIGHTS";

// Appends the decimal text of number, e.g. 12 gives "12"; 24 bytes hold the 20 characters of the
// most negative int64 plus the terminator, and a negative snprintf result appends nothing.
void appendNumber(std::string& text, int64_t number) {
    char digits[24];
    const int length = snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(number));
    text.append(digits, static_cast<size_t>(std::max(length, 0)));
}

} // namespace

// Shadow views request only the shadowcast stage. Both count defines exist from the start, so
// programs built before the first light update still see them as 0.
ForwardRenderer::ForwardRenderer() : _matrixArrays([] { return new MatrixArray(); }, 8), _shadowStages{kShadowCast} {
    _defines[kNumLights] = Value(0);
    _defines[kNumShadowLights] = Value(0);
}

ForwardRenderer::~ForwardRenderer() {
    _lights.clear();
    _shadowLights.clear();
}

// Stages are registered under the names passes choose them by; this always reports success.
bool ForwardRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates,
                           Texture2D* defaultTexture, int width, int height) {
    BaseRenderer::init(device, templates, defaultTexture);
    _width = width;
    _height = height;
    registerStage(kOpaque, [this](const View& view, std::vector<StageItem>& items) { opaqueStage(view, items); });
    registerStage(kShadowCast, [this](const View& view, std::vector<StageItem>& items) { shadowStage(view, items); });
    registerStage(kTransparent,
                  [this](const View& view, std::vector<StageItem>& items) { transparentStage(view, items); });
    return true;
}

// A running application's view size wins, clamped into int range; the size given to init is used
// only without one.
void ForwardRenderer::targetSize(int& width, int& height) const {
    if (Application* application = Application::getInstance()) {
        const Vec2& size = application->getViewSize();
        width = saturatingCast<int>(size.x);
        height = saturatingCast<int>(size.y);
        return;
    }
    width = _width;
    height = _height;
}

void ForwardRenderer::render(Scene* scene, float dt) {
    if (scene == nullptr || _device == nullptr) {
        return;
    }
    // Pooled arrays from the previous frame are recycled here, because every stage of this frame
    // adds new ones.
    _matrixArrays.reset();
    reset();
    // Total seconds, this frame's seconds and frame count, uploaded with the untouched fourth slot
    // as one vec4.
    _time[0] += dt;
    _time[1] = dt;
    _time[2] += 1;
    _device->setUniformfv(uniforms::kTime, 4, _time, 1);
    // The light update runs before the camera views are requested, so the shadow views come first
    // in the view list.
    updateLights(scene);
    scene->sortCameras();
    renderViews(scene, nullptr);
}

void ForwardRenderer::renderCamera(Camera* camera, Scene* scene) {
    if (scene == nullptr || _device == nullptr) {
        return;
    }
    // The same preparation as render, without advancing the time or sorting the cameras.
    _matrixArrays.reset();
    reset();
    updateLights(scene);
    renderViews(scene, camera);
}

void ForwardRenderer::renderViews(Scene* scene, Camera* onlyCamera) {
    int width = 0;
    int height = 0;
    // One target size serves every camera view of this call.
    targetSize(width, height);
    const auto addView = [&](Camera* camera) {
        // A camera without a node has nowhere to look from.
        if (camera != nullptr && camera->getNode() != nullptr) {
            camera->extractView(*requestView(), width, height);
        }
    };
    if (onlyCamera != nullptr) {
        addView(onlyCamera);
    } else {
        for (Camera* camera : scene->getCameras()) {
            addView(camera);
        }
    }
    // Shadow views first (taken by the light update), then the cameras'.
    for (size_t i = 0; i < views().getLength(); ++i) {
        BaseRenderer::render(*views().getData(i), scene);
    }
    scene->removeModels();
}

void ForwardRenderer::updateLights(Scene* scene) {
    _lights.clear();
    _shadowLights.clear();
    size_t casters = 0;
    for (Light* light : scene->getLights()) {
        // A light without a node has no place in the scene.
        if (!light->update(_device)) {
            continue;
        }
        if (light->castsShadows() && light->getShadowFrameBuffer() != nullptr) {
            // Inserting at the front reverses the casters' scene order: casters A, B, C end up as
            // C, B, A, followed by the other lights in scene order.
            _lights.insert(0, light);
            ++casters;
        } else {
            _lights.pushBack(light);
        }
    }
    // The shadow lights are the first lights of the list: light i and shadow
    // map i are the same light, and only they get shadow views.
    const size_t shadowCount = std::min(casters, kMaxShadowLights);
    // With three casters and kMaxShadowLights 2, C and B get shadow views, and A lights the scene
    // without a shadow.
    for (size_t i = 0; i < shadowCount; ++i) {
        Light* light = _lights[i];
        _shadowLights.pushBack(light);
        light->extractView(*requestView(), _shadowStages);
    }
    // updateDefines reads both lists, so it must come after they are filled.
    updateDefines();
    // Counts every light of the scene, including those whose update refused them.
    _numLights = static_cast<int64_t>(scene->getLightCount());
}

void ForwardRenderer::setDefine(std::vector<std::string>& names, const char* prefix, size_t index, int32_t value) {
    // Names are built once per index and cached: prefix "KL_LIGHT_" at index 1 with an empty cache
    // adds "KL_LIGHT_0_TYPE" and "KL_LIGHT_1_TYPE".
    while (names.size() <= index) {
        std::string name = prefix;
        appendNumber(name, static_cast<int64_t>(names.size()));
        name += "_TYPE";
        names.push_back(std::move(name));
    }
    auto it = _defines.find(names[index]);
    if (it == _defines.end()) {
        _defines.emplace(names[index], Value(value));
    } else if (it->second.getType() != Value::Type::INTEGER || it->second.asInt() != value) {
        it->second = value;
    }
}

void ForwardRenderer::eraseDefinesFrom(size_t index) {
    // Removes per-light defines left from a longer list: with 3 defined and 1 light now, indices 1
    // and 2 are erased.
    for (size_t i = index; i < _definedLights; ++i) {
        _defines.erase(_lightTypeNames[i]);
        _defines.erase(_shadowTypeNames[i]);
    }
    _definedLights = std::min(_definedLights, index);
}

void ForwardRenderer::updateDefines() {
    // The key names everything the defines hold; an unchanged key leaves
    // defines and hash as they are.
    const size_t count = _lights.size();
    const size_t shadowCount = _shadowLights.size();
    _definesKey.clear();
    // Example: two lights of types 1 and 2, only the first shadowed with shadow type 3, give the
    // key "1,3;2,0;|2,1".
    for (size_t i = 0; i < count; ++i) {
        appendNumber(_definesKey, _lights[i]->getType());
        _definesKey += ',';
        appendNumber(_definesKey, i < shadowCount ? _lights[i]->getShadowType() : 0);
        _definesKey += ';';
    }
    _definesKey += '|';
    appendNumber(_definesKey, static_cast<int64_t>(count));
    _definesKey += ',';
    appendNumber(_definesKey, static_cast<int64_t>(shadowCount));
    if (_definesKey == _previousKey) {
        return;
    }
    _previousKey = _definesKey;
    // Per-light defines cover every light, even past kMaxLights: six lights define KL_LIGHT_0_TYPE
    // to KL_LIGHT_5_TYPE, while KL_NUM_LIGHTS is clamped to 4.
    for (size_t i = 0; i < count; ++i) {
        setDefine(_lightTypeNames, "KL_LIGHT_", i, _lights[i]->getType());
        setDefine(_shadowTypeNames, "KL_SHADOW_", i, i < shadowCount ? _lights[i]->getShadowType() : 0);
    }
    eraseDefinesFrom(count);
    _definedLights = count;
    _defines[kNumLights] = Value(static_cast<int>(std::min(count, kMaxLights)));
    _defines[kNumShadowLights] = Value(static_cast<int>(shadowCount));
    _definesHash = std::hash<std::string>{}(_definesKey);
}

// --- stages ---

void ForwardRenderer::submitCameraUniforms(const View& view) {
    _device->setUniformMat4(uniforms::kMatView, view.matView.m);
    _device->setUniformMat4(uniforms::kMatViewInv, view.matViewInv.m);
    _device->setUniformMat4(uniforms::kMatProj, view.matProj.m);
    _device->setUniformMat4(uniforms::kMatViewProj, view.matViewProj.m);
    // Kept in _cameraPosition as well, which transparentStage reads for its sort keys.
    view.getPosition(_cameraPosition);
    _device->setUniformVec4(uniforms::kCameraPos, _cameraPosition.x, _cameraPosition.y, _cameraPosition.z, 0);
}

void ForwardRenderer::submitLightUniforms() {
    if (_lights.empty()) {
        return;
    }
    // Each pooled array holds 16 floats, four vec4s, which is why at most kMaxLights (4) lights
    // are packed.
    const size_t n = std::min(_lights.size(), kMaxLights);
    float* directions = _matrixArrays.add()->data();
    float* colors = _matrixArrays.add()->data();
    float* positions = _matrixArrays.add()->data();
    for (size_t i = 0; i < n; ++i) {
        const Light& light = *_lights[i];
        const bool spot = light.getType() == Light::SPOT;
        const Vec3& direction = light.getDirectionUniform();
        const Vec3& color = light.getColorUniform();
        const Vec3& position = light.getPositionUniform();
        const float* spotUniform = light.getSpotAngleUniform();
        float* d = directions + i * 4;
        float* c = colors + i * 4;
        float* p = positions + i * 4;
        // The w components carry extra data: spot-angle values only for spot lights (0 otherwise),
        // and the range with the position.
        d[0] = direction.x;
        d[1] = direction.y;
        d[2] = direction.z;
        d[3] = spot ? spotUniform[0] : 0;
        c[0] = color.x;
        c[1] = color.y;
        c[2] = color.z;
        c[3] = spot ? spotUniform[1] : 0;
        p[0] = position.x;
        p[1] = position.y;
        p[2] = position.z;
        p[3] = light.getRange();
    }
    // Each upload passes the float count and the element count, n vec4s.
    _device->setUniformfv(uniforms::kLightDirection, n * 4, directions, n);
    _device->setUniformfv(uniforms::kLightColor, n * 4, colors, n);
    _device->setUniformfv(uniforms::kLightPositionAndRange, n * 4, positions, n);
}

void ForwardRenderer::submitShadowLightUniforms() {
    const size_t m = _shadowLights.size();
    // Runs even with no shadow lights; both uploads then carry zero elements.
    float* info = _matrixArrays.add()->data();
    for (size_t i = 0; i < m; ++i) {
        const Light& light = *_shadowLights[i];
        // Matrices go to a member array of 16 floats per shadow light sized for kMaxShadowLights;
        // the four info values per light fit one pooled array.
        std::memcpy(_shadowMatrices + i * 16, light.getViewProjMatrix().m, sizeof(float) * 16);
        info[i * 4] = light.getShadowMinDepth();
        info[i * 4 + 1] = light.getShadowMaxDepth();
        const Texture2D* map = light.getShadowMap();
        // The shadow map's actual width when it exists, otherwise the light's configured
        // resolution.
        info[i * 4 + 2] = static_cast<float>(map != nullptr ? map->getWidth() : light.getShadowResolution());
        info[i * 4 + 3] = light.getShadowDarkness();
    }
    _device->setUniformfv(uniforms::kShadowLightViewProjMatrix, m * 16, _shadowMatrices, m);
    _device->setUniformfv(uniforms::kShadowInfo, m * 4, info, m);
}

void ForwardRenderer::drawItems(std::vector<StageItem>& items) {
    for (const StageItem& item : items) {
        // Texture units restart for each item, and the shadow maps are bound before draw so they
        // are allocated ahead of the item's own textures.
        _usedTextureUnits = 0;
        for (size_t i = 0; i < _shadowLights.size(); ++i) {
            _device->setTexture(uniforms::kShadowMap[i], _shadowLights[i]->getShadowMap(), allocTextureUnit());
        }
        draw(item);
    }
}

void ForwardRenderer::opaqueStage(const View& view, std::vector<StageItem>& items) {
    submitCameraUniforms(view);
    submitLightUniforms();
    submitShadowLightUniforms();
    drawItems(items);
}

void ForwardRenderer::transparentStage(const View& view, std::vector<StageItem>& items) {
    submitCameraUniforms(view);
    submitLightUniforms();
    submitShadowLightUniforms();
    view.getForward(_forward);
    for (StageItem& item : items) {
        Vec3 position;
        // An item without a node keeps the default-constructed position.
        if (NodeProxy* node = item.model->getNode()) {
            node->getWorldPosition(position);
        }
        Vec3 offset;
        Vec3::subtract(position, _cameraPosition, &offset);
        // The key is the negated distance along the view's forward vector, saturated to int32: 5
        // units along gives -5 and 2 units gives -2, so items less than a unit apart can share a
        // key.
        item.sortKey = saturatingCast<int32_t>(-offset.dot(_forward));
    }
    // More passes first, then far to near; items the keys cannot tell apart
    // keep their scene order, so overlapping sprites never swap between frames.
    std::sort(items.begin(), items.end(), [](const StageItem& a, const StageItem& b) {
        if (a.passes.size() != b.passes.size()) {
            return a.passes.size() > b.passes.size();
        }
        if (a.sortKey != b.sortKey) {
            return a.sortKey > b.sortKey;
        }
        // std::sort is not stable, so this comparison on order is what keeps equal items in a
        // fixed sequence.
        return a.order < b.order;
    });
    drawItems(items);
}

void ForwardRenderer::shadowStage(const View& view, std::vector<StageItem>& items) {
    const Light* light = view.shadowLight;
    // Shadow-map uniforms are set only for views that belong to a light.
    if (light != nullptr) {
        _shadowInfo[0] = light->getShadowMinDepth();
        _shadowInfo[1] = light->getShadowMaxDepth();
        _shadowInfo[2] = light->getShadowDepthScale();
        _shadowInfo[3] = light->getShadowDarkness();
        _device->setUniformMat4(uniforms::kShadowMapLightViewProjMatrix, view.matViewProj.m);
        _device->setUniformfv(uniforms::kShadowMapInfo, 4, _shadowInfo, 1);
        _device->setUniformf(uniforms::kShadowMapBias, light->getShadowBias());
    }
    for (const StageItem& item : items) {
        // Only items whose effect defines KL_CASTING_SHADOW as true, looked up across all passes,
        // are drawn; no shadow maps are bound here.
        const Value* casting = item.effect->getDefine(kCastingShadow, EffectBase::kAllPasses);
        if (casting != nullptr && casting->asBool()) {
            _usedTextureUnits = 0;
            draw(item);
        }
    }
}

} // namespace renderer
} // namespace keel
