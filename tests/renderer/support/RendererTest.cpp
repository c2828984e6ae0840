/*
 * Builds a forward renderer on the GfxTest device from the shader templates, with one scene. It
 * also provides helpers that make passes, effects, variants, textures and colour or texture
 * parameters, turn quads into models listed in the scene, and add an orthographic camera. Models
 * are owned by _models, while effects, variants, cameras and textures go through keep. TearDown
 * undoes SetUp in reverse order: scene, then models, then renderer, then the GfxTest base.
 */
#include "RendererTest.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "renderer/core/Config.h"

namespace keeltest {

using namespace keel::renderer;

// Both programs share this vertex shader, which multiplies view-projection by world, so a quad's z
// comes from its model's world matrix rather than from its vertices.
std::vector<ProgramLib::Template> rendererTemplates() {
    const std::string vert = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
attribute vec2 a_position;
attribute vec2 a_uv0;
varying vec2 v_uv;
void main() {
    v_uv = a_uv0;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";
    ProgramLib::Template unlit;
    unlit.name = "unlit";
    unlit.vert = vert;
    // The tint is applied only when USE_TINT is defined and nonzero; defining it as 0 leaves the
    // output untinted.
    unlit.frag = R"(
precision mediump float;
uniform sampler2D texture;
uniform vec4 color;
uniform vec4 tint;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(texture, v_uv) * color;
#ifdef USE_TINT
#if USE_TINT
    gl_FragColor *= tint;
#endif
#endif
}
)";
    ProgramLib::Template color;
    color.name = "color";
    color.vert = vert;
    color.frag = R"(
precision mediump float;
uniform vec4 color;
void main() {
    gl_FragColor = color;
}
)";
    return {unlit, color};
}

void RendererTest::SetUp() {
    GfxTest::SetUp();
    _renderer = new ForwardRenderer();
    _renderer->init(device(), templates(), nullptr, kSize, kSize);
    _scene.reset(new Scene());
}

void RendererTest::TearDown() {
    // The scene is reset first, while the models it lists still exist; the renderer is released
    // only after both are gone.
    _scene.reset();
    _models.clear();
    if (_renderer != nullptr) {
        _renderer->release();
        _renderer = nullptr;
    }
    GfxTest::TearDown();
}

Pass* RendererTest::makePass(const std::string& program, const std::string& stage,
                             const std::vector<Parameter>& properties, const keel::ValueMap& defines) {
    // Properties are keyed by their hash name.
    Pass::PropertyMap map;
    for (const Parameter& parameter : properties) {
        map.emplace(parameter.getHashName(), parameter);
    }
    auto* pass = new Pass(program, map, defines);
    pass->setStage(stage);
    // The pass is autoreleased rather than kept, so the caller holds no reference to it.
    pass->autorelease();
    return pass;
}

Effect* RendererTest::makeEffect(const std::vector<Pass*>& passes) {
    keel::RefVector<Pass> list;
    for (Pass* pass : passes) {
        list.pushBack(pass);
    }
    keel::RefVector<Technique> techniques;
    auto* technique = new Technique("", list);
    techniques.pushBack(technique);
    // The RefVector now holds the technique, so the reference from new is dropped here.
    technique->release();
    auto* effect = keep(new Effect());
    effect->init(techniques);
    return effect;
}

EffectVariant* RendererTest::makeVariant(Effect* effect) { return keep(new EffectVariant(effect)); }

Model* RendererTest::addQuad(EffectBase* effect, float x0, float y0, float x1, float y1, float z, int32_t cullingMask) {
    auto model = std::make_unique<Model>();
    model->setEffect(effect);
    InputAssembler ia;
    ia.setVertexBuffer(
        makeVertices({x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1}));
    model->setInputAssembler(ia);
    // Depth is applied only through this translation of the world matrix.
    keel::Mat4::createTranslation(keel::Vec3(0, 0, z), &model->worldMatrix);
    model->cullingMask = cullingMask;
    // The scene gets a raw pointer while _models owns the model, so the model lives until
    // TearDown.
    _scene->addModel(model.get());
    _models.push_back(std::move(model));
    return _models.back().get();
}

void RendererTest::relist() {
    // The list is emptied first so that no model ends up listed twice.
    _scene->removeModels();
    for (const auto& model : _models) {
        _scene->addModel(model.get());
    }
}

Camera* RendererTest::addCamera() {
    auto* node = new NodeProxy();
    node->setPosition(keel::Vec3(0, 0, 10));
    auto* camera = keep(new Camera());
    camera->setNode(node);
    node->release();
    camera->setType(Camera::ORTHOGRAPHIC);
    camera->setOrthoHeight(1);
    camera->setStages({"opaque", "transparent"});
    // Colour, depth and stencil are all cleared, to stencil 0 and opaque black.
    camera->setClearFlags(keel::renderer::View::kClearColor | keel::renderer::View::kClearDepth |
                          keel::renderer::View::kClearStencil);
    camera->setStencil(0);
    camera->setColor(0, 0, 0, 1);
    _scene->addCamera(camera);
    return camera;
}

Texture2D* RendererTest::makeTexture(int width, int height, const std::vector<uint8_t>& rgba) {
    Texture::Options options;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.width = static_cast<uint16_t>(width);
    options.height = static_cast<uint16_t>(height);
    options.minFilter = options.magFilter = 0;
    options.images.push_back({rgba.data(), rgba.size()});
    auto* texture = keep(new Texture2D());
    // A failed init is reported through EXPECT, and the texture is returned anyway.
    EXPECT_TRUE(texture->init(device(), options));
    return texture;
}

RendererTest::Parameter RendererTest::colorParameter(const char* name, float r, float g, float b, float a) {
    const float value[4] = {r, g, b, a};
    // A single COLOR4 value made of the four floats.
    return Parameter(name, Parameter::Type::COLOR4, value, 1);
}

RendererTest::Parameter RendererTest::textureParameter(const char* name, Texture* texture) {
    return Parameter(name, Parameter::Type::TEXTURE_2D, texture);
}

} // namespace keeltest
