#pragma once

// A renderer on the headless context: shader templates, effects from pass
// lists, quads as models, and an orthographic camera that shows the world
// square (-1, -1)..(1, 1) on the whole view.

#include <memory>
#include <string>
#include <vector>

#include "GfxTest.h"
#include "renderer/core/Effect.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/Model.h"
#include "renderer/core/Pass.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/Scene.h"

namespace keeltest {

// "unlit": a texture times "color", tinted by "tint" when USE_TINT is on;
// "color": the colour "color".
std::vector<keel::renderer::ProgramLib::Template> rendererTemplates();

class RendererTest : public GfxTest {
protected:
    using Pass = keel::renderer::Pass;
    using Parameter = keel::renderer::Technique::Parameter;

    void SetUp() override;
    void TearDown() override;
    // The programs the renderer is made with.
    virtual std::vector<keel::renderer::ProgramLib::Template> templates() const { return rendererTemplates(); }

    keel::renderer::ForwardRenderer* renderer() { return _renderer; }
    keel::renderer::Scene& scene() { return *_scene; }

    // A root pass of the program, in the stage, with these properties.
    Pass* makePass(const std::string& program, const std::string& stage, const std::vector<Parameter>& properties = {},
                   const keel::ValueMap& defines = {});
    // An effect with one technique of these passes (kept by the test).
    keel::renderer::Effect* makeEffect(const std::vector<Pass*>& passes);
    // A variant of the effect (kept by the test).
    keel::renderer::EffectVariant* makeVariant(keel::renderer::Effect* effect);
    // A model of a quad from (x0, y0) to (x1, y1) at depth z, listed in the
    // scene for the next frame.
    keel::renderer::Model* addQuad(keel::renderer::EffectBase* effect, float x0, float y0, float x1, float y1,
                                   float z = 0, int32_t cullingMask = -1);
    // Lists the test's models in the scene again (a frame empties the list).
    void relist();
    // A camera at z 10 looking down -z, orthographic over (-1, -1)..(1, 1),
    // in the scene, for the stages opaque and transparent.
    keel::renderer::Camera* addCamera();
    keel::renderer::Texture2D* makeTexture(int width, int height, const std::vector<uint8_t>& rgba);

    static Parameter colorParameter(const char* name, float r, float g, float b, float a);
    static Parameter textureParameter(const char* name, keel::renderer::Texture* texture);

    std::vector<std::unique_ptr<keel::renderer::Model>> _models;

private:
    keel::renderer::ForwardRenderer* _renderer = nullptr;
    std::unique_ptr<keel::renderer::Scene> _scene;
};

} // namespace keeltest
