// The base and forward renderers as the device sees them: culling masks,
// stage buckets, property uploads, texture units, light defines, shadow
// lights, the transparent order and the shadow stage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "renderer/core/BuiltinUniforms.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/scene/Light.h"
#include "support/GLRecorder.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using namespace keel::renderer;
using keel::Value;
using testing::ElementsAre;
using testing::HasSubstr;
using Type = Technique::Parameter::Type;

// Fixture helpers on top of RendererTest; everything they create is added to the fixture's scene.
class RendererForward : public RendererTest {
protected:
    // One "color" pass in the given stage with colour (r, g, b, 1); green and blue default to 0,
    // so a test can tell its draws apart by the red component alone.
    Effect* colored(const std::string& stage, float r, float g = 0, float b = 0) {
        return makeEffect({makePass("color", stage, {colorParameter("color", r, g, b, 1)})});
    }
    // A light on a node of its own, in the scene.
    Light* addLight(int32_t type, int32_t shadowType) {
        // The node is released right after setNode, so the test keeps no reference of its own to
        // it.
        auto* light = keep(new Light());
        auto* node = new NodeProxy();
        light->setNode(node);
        node->release();
        light->setType(type);
        light->setShadowType(shadowType);
        // A resolution of 16 keeps any shadow map this light gets small.
        light->setShadowResolution(16);
        scene().addLight(light);
        return light;
    }
    // Looks the name up in the renderer's current define map; nullptr means the define is absent,
    // which is how the tests tell a removed define from one whose value is 0.
    const Value* define(const char* name) {
        auto it = renderer()->getDefines().find(name);
        return it != renderer()->getDefines().end() ? &it->second : nullptr;
    }
    // The first value of each colour upload, in draw order.
    static std::vector<std::string> colorUploads(const std::vector<std::string>& calls) {
        // Keeps only the glUniform4fv calls and cuts from the first '[' to the last ']' inclusive,
        // giving text in the form "[0.3, 0, 0, 1]" that the transparent-order test compares
        // against.
        std::vector<std::string> colors;
        for (const std::string& call : GLRecorder::only(calls, "glUniform4fv")) {
            const size_t open = call.find('[');
            colors.push_back(call.substr(open, call.rfind(']') + 1 - open));
        }
        return colors;
    }
};

// A base renderer whose stage callbacks note what they were given.
class StageRecorder {
public:
    // Each callback captures this, so a recorder must outlive every render of the renderer it was
    // registered with.
    explicit StageRecorder(BaseRenderer* renderer) {
        for (const char* stage : {"opaque", "transparent"}) {
            // One Seen per item, in the order the renderer hands the items over, tagged with the
            // stage the callback was registered for.
            renderer->registerStage(stage, [this, stage](const View&, std::vector<BaseRenderer::StageItem>& items) {
                for (const auto& item : items) {
                    seen.push_back({stage, item.model, item.passes});
                }
            });
        }
    }
    struct Seen {
        std::string stage;
        Model* model;
        std::vector<Pass*> passes;
    };
    std::vector<Seen> seen;
};

TEST_F(RendererForward, CullingMasksAndStageBuckets) {
    auto* base = keep(new BaseRenderer());
    base->init(device(), rendererTemplates());
    StageRecorder recorder(base);
    Pass* opaque = makePass("color", "opaque");
    Pass* transparent = makePass("color", "transparent");
    Pass* opaqueToo = makePass("color", "opaque");
    // The last argument is the model's culling mask; the effect has two opaque passes around a
    // transparent one.
    Model* both = addQuad(makeEffect({opaque, transparent, opaqueToo}), -1, -1, 1, 1, 0, 0x2);
    Model* onlyOpaque = addQuad(colored("opaque", 1), -1, -1, 1, 1, 0, 0x2);
    View view;
    // "no-callback" is listed in the view but nothing is registered for it.
    view.stages = {"opaque", "transparent", "no-callback"};
    // 0x3 shares bit 0x2 with both models, so neither is culled.
    view.cullingMask = 0x3;
    const std::string output = captureStdout([&] { base->render(view, &scene()); });
    EXPECT_EQ(output, "") << "a stage without callback is skipped silently";
    // The opaque stage gets both models, then the transparent stage gets only the model with a
    // transparent pass: three items in all.
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[0].model, both);
    // The passes of one model for one stage arrive as a single item, in the order they appear in
    // the effect.
    EXPECT_EQ(recorder.seen[0].passes, (std::vector<Pass*>{opaque, opaqueToo}));
    EXPECT_EQ(recorder.seen[1].model, onlyOpaque);
    EXPECT_EQ(recorder.seen[2].stage, "transparent");
    EXPECT_EQ(recorder.seen[2].passes, (std::vector<Pass*>{transparent}));

    recorder.seen.clear();
    // 0x1 shares no bit with the models' 0x2, so every model is culled and no callback runs.
    view.cullingMask = 0x1;
    base->render(view, &scene());
    EXPECT_TRUE(recorder.seen.empty());

    // The 101st model of a frame doubles the draw-item pool.
    EXPECT_EQ(base->getDrawItemCapacity(), 100u);
    // 99 more plus the two above make 101 models, one past the pool's 100.
    for (int i = 0; i < 99; ++i) {
        addQuad(colored("opaque", 1), -1, -1, 1, 1, 0, 0x2);
    }
    view.cullingMask = 0x2;
    base->render(view, &scene());
    // After one render with 101 visible models, the capacity is exactly double, not grown by one.
    EXPECT_EQ(base->getDrawItemCapacity(), 200u);
}

TEST_F(RendererForward, ARendererKeepsTheDeviceItWasGiven) {
    // Not kept by the fixture: the test releases it itself at the end.
    auto* base = new BaseRenderer();
    base->init(device(), rendererTemplates());
    DeviceGraphics* given = device();
    const int held = given->getReferenceCount();
    // Given up by its owner, the device stays until the renderer lets go.
    DeviceGraphics::destroy();
    EXPECT_EQ(DeviceGraphics::getExistingInstance(), nullptr);
    // Destroying the instance takes two references away, yet the device can still be read here
    // because the renderer's reference remains.
    EXPECT_EQ(given->getReferenceCount(), held - 2);
    // Releasing the renderer lets go of the device reference it held.
    base->release();
}

TEST_F(RendererForward, PropertiesGoToTheDeviceByType) {
    Texture2D* fallback = makeTexture(1, 1, {1, 1, 1, 1});
    auto* base = keep(new BaseRenderer());
    // The third argument is the texture the renderer falls back on when a texture parameter has
    // none.
    base->init(device(), rendererTemplates(), fallback);
    const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // FLOAT4 with a count of 2 reads 2 × 4 = 8 floats, 32 bytes.
    base->setProperty(Technique::Parameter("vec", Type::FLOAT4, eight, 2));
    const DeviceGraphics::Uniform* vec = device()->getUniformRecord(hashOf("vec"));
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->value.size(), 32u) << "8 elements";
    EXPECT_EQ(vec->count, 2u);
    // The upload keeps the parameter's number kind: false for floats, true for the INT3 below.
    EXPECT_FALSE(vec->isInt);
    const int three[3] = {1, 2, 3};
    base->setProperty(Technique::Parameter("ivec", Type::INT3, three, 1));
    EXPECT_TRUE(device()->getUniformRecord(hashOf("ivec"))->isInt);
    // No value: zeros, with alpha 1 for a colour.
    base->setProperty(Technique::Parameter("c4", Type::COLOR4, static_cast<const float*>(nullptr), 1));
    const DeviceGraphics::Uniform* c4 = device()->getUniformRecord(hashOf("c4"));
    ASSERT_EQ(c4->value.size(), 16u);
    EXPECT_EQ(reinterpret_cast<const float*>(c4->value.data())[3], 1.0f);

    // A TEXTURE_2D parameter without a texture binds the fallback to unit 0.
    base->setProperty(Technique::Parameter("tex", Type::TEXTURE_2D));
    EXPECT_EQ(device()->getNextState().getTexture(0), fallback) << "the default texture";
    // There is no cube fallback, so a cube parameter without a value only logs a warning.
    std::string output = captureStdout([&] { base->setProperty(Technique::Parameter("cube", Type::TEXTURE_CUBE)); });
    EXPECT_THAT(output, HasSubstr("W/renderer (225): Failed to set technique property cube, value not found"));
    output = captureStdout([&] { base->setProperty(Technique::Parameter("u", Type::UNKNOWN)); });
    EXPECT_THAT(output, HasSubstr("W/renderer (209): Failed to set technique property, type unknown"));
}

TEST_F(RendererForward, DrawsFollowPropertiesAsTheyChange) {
    addCamera();
    Effect* effect = colored("opaque", 1);
    EffectVariant* variant = makeVariant(effect);
    addQuad(variant, -1, -1, 1, 1);
    // Relists, renders one frame and returns the first component of the last value uploaded for
    // "color".
    const auto drawnRed = [&] {
        relist();
        renderer()->render(&scene(), 0.1f);
        return reinterpret_cast<const float*>(device()->getUniformRecord(hashOf("color"))->value.data())[0];
    };
    EXPECT_EQ(drawnRed(), 1.0f);
    // The shared effect's value changes in place.
    effect->setProperty("color", colorParameter("color", 0.5f, 0, 0, 1));
    EXPECT_EQ(drawnRed(), 0.5f);
    // The variant's own value hides it from then on.
    variant->setProperty("color", colorParameter("color", 0.25f, 0, 0, 1));
    EXPECT_EQ(drawnRed(), 0.25f);
    effect->setProperty("color", colorParameter("color", 0.75f, 0, 0, 1));
    EXPECT_EQ(drawnRed(), 0.25f);
}

TEST_F(RendererForward, TextureUnitsStartAgainForEachPass) {
    // Reuses the first template's vertex shader with a fragment shader that samples two textures.
    ProgramLib::Template two;
    two.name = "two";
    two.vert = rendererTemplates()[0].vert;
    two.frag = "precision mediump float;\nuniform sampler2D texA;\nuniform sampler2D texB;\nvarying vec2 v_uv;\n"
               "void main() { gl_FragColor = texture2D(texA, v_uv) + texture2D(texB, v_uv); }\n";
    auto* base = keep(new BaseRenderer());
    // This renderer knows only the "two" template.
    base->init(device(), {two});
    Texture2D* a = makeTexture(1, 1, {1, 1, 1, 1});
    Texture2D* b = makeTexture(1, 1, {2, 2, 2, 2});
    const std::vector<Technique::Parameter> textures{textureParameter("texA", a), textureParameter("texB", b)};
    Effect* effect = makeEffect({makePass("two", "opaque", textures), makePass("two", "opaque", textures)});
    Model* model = addQuad(effect, -1, -1, 1, 1);
    // The item is built by hand and drawn directly, with no stage or view involved.
    BaseRenderer::StageItem item;
    item.model = model;
    item.ia = &model->getInputAssembler();
    item.effect = effect;
    item.passes = {effect->getPasses()[0], effect->getPasses()[1]};
    GLRecorder::start();
    base->draw(item);
    const std::vector<std::string> calls = GLRecorder::stop();
    // One draw per pass.
    EXPECT_EQ(GLRecorder::only(calls, "glDrawArrays").size(), 2u);
    // Each pass binds its textures to units 0 and 1.
    const std::vector<std::string> units = GLRecorder::only(calls, "glActiveTexture");
    // Two unit switches for two passes with two textures each: had the units not started again at
    // 0, the second pass would have used units 2 and 3 and added switches of its own.
    EXPECT_THAT(units, ElementsAre("glActiveTexture(33984)", "glActiveTexture(33985)"))
        << "the second pass finds both already bound";
    // After the draw, the next unit handed out is 0 again.
    EXPECT_EQ(base->allocTextureUnit(), 0);
}

TEST_F(RendererForward, LightsBecomeDefinesAndUniforms) {
    addCamera();
    addQuad(colored("opaque", 1), -1, -1, 1, 1);
    addLight(Light::DIRECTIONAL, 0);
    renderer()->render(&scene(), 0.1f);
    // One directional light without shadow: its type and shadow type are both 0 and no shadow
    // lights are counted.
    EXPECT_EQ(define("KL_NUM_LIGHTS")->asInt(), 1);
    EXPECT_EQ(define("KL_NUM_SHADOW_LIGHTS")->asInt(), 0);
    EXPECT_EQ(define("KL_LIGHT_0_TYPE")->asInt(), 0);
    EXPECT_EQ(define("KL_SHADOW_0_TYPE")->asInt(), 0);
    // Kept to show that the defines hash changes with the light set.
    const size_t oneLight = renderer()->getDefinesHash();

    for (int i = 0; i < 5; ++i) {
        // Alternates spot, point, spot, point, spot, so lights 1 to 5 are spot, point, spot,
        // point, spot, six lights in all.
        addLight(i % 2 == 0 ? Light::SPOT : Light::POINT, 0);
    }
    relist();
    renderer()->render(&scene(), 0.1f);
    // Six lights give a count of 4, yet the type defines are still written for lights 4 and 5.
    EXPECT_EQ(define("KL_NUM_LIGHTS")->asInt(), 4) << "the shaders see four";
    EXPECT_EQ(define("KL_LIGHT_4_TYPE")->asInt(), Light::POINT);
    EXPECT_EQ(define("KL_LIGHT_5_TYPE")->asInt(), Light::SPOT);
    EXPECT_NE(renderer()->getDefinesHash(), oneLight);
    const DeviceGraphics::Uniform* directions = device()->getUniformRecord(uniforms::kLightDirection);
    ASSERT_NE(directions, nullptr);
    // Four directions of 16 bytes each.
    EXPECT_EQ(directions->value.size(), 4u * 16) << "uniforms for the first four";
    EXPECT_EQ(directions->count, 4u);

    // Without lights the shaders are told so: no light stays lit.
    while (scene().getLightCount() > 0) {
        scene().removeLight(scene().getLight(0));
    }
    relist();
    renderer()->render(&scene(), 0.1f);
    EXPECT_EQ(define("KL_NUM_LIGHTS")->asInt(), 0);
    EXPECT_EQ(define("KL_LIGHT_0_TYPE"), nullptr);
    EXPECT_EQ(define("KL_SHADOW_5_TYPE"), nullptr);
}

TEST_F(RendererForward, ShadowLightsAreTheFirstLightsAndNoMoreThanTwo) {
    Light* a = addLight(Light::DIRECTIONAL, 1);
    Light* b = addLight(Light::SPOT, 1);
    Light* plain = addLight(Light::POINT, 0);
    Light* c = addLight(Light::DIRECTIONAL, 2);
    renderer()->render(&scene(), 0.1f);
    // The expected order puts all three shadow casters before the plain light.
    EXPECT_THAT(renderer()->getLights().data(), ElementsAre(c, b, a, plain));
    // Light i casts shadow map i: the shadow lights are the first two lights.
    EXPECT_THAT(renderer()->getShadowLights().data(), ElementsAre(c, b));
    EXPECT_EQ(define("KL_NUM_SHADOW_LIGHTS")->asInt(), 2);
    EXPECT_EQ(define("KL_SHADOW_0_TYPE")->asInt(), 2);
    EXPECT_EQ(define("KL_SHADOW_1_TYPE")->asInt(), 1);
    // a's shadow type of 1 is not passed on: its index is past the two shadow lights.
    EXPECT_EQ(define("KL_SHADOW_2_TYPE")->asInt(), 0) << "a third caster has no shadow map";
    EXPECT_NE(c->getShadowMap(), nullptr);
    // A shadow map is kept from frame to frame; only the shadow lights get
    // a shadow view (a target of their own).
    Texture2D* map = c->getShadowMap();
    // The scene has no camera, so the only framebuffer binds of this frame are the shadow views'.
    GLRecorder::start();
    renderer()->render(&scene(), 0.1f);
    const std::vector<std::string> binds = GLRecorder::only(GLRecorder::stop(), "glBindFramebuffer");
    EXPECT_EQ(c->getShadowMap(), map);
    // Two binds, c's framebuffer then b's, following the shadow light order.
    EXPECT_THAT(
        binds, ElementsAre("glBindFramebuffer(36160, " + std::to_string(c->getShadowFrameBuffer()->getHandle()) + ")",
                           "glBindFramebuffer(36160, " + std::to_string(b->getShadowFrameBuffer()->getHandle()) + ")"));
    EXPECT_NE(a->getShadowMap(), nullptr) << "a caster past the second keeps its map for later frames";
}

TEST_F(RendererForward, TransparentItemsMorePassesFirstThenFarToNear) {
    addCamera();
    // Puts the model on a node of its own at depth z.
    const auto at = [&](Model* model, float z) {
        auto* node = new NodeProxy();
        node->setPosition(keel::Vec3(0, 0, z));
        model->setNode(node);
        node->release();
    };
    // Expected order: the two-pass quad first whatever its depth, then z = -5, the three quads at
    // 0 in scene order, and z = 5 last; so from the fixture's camera a lower z counts as farther.
    at(addQuad(colored("transparent", 0.1f), -1, -1, 1, 1), 5);
    at(addQuad(colored("transparent", 0.2f), -1, -1, 1, 1), -5);
    Effect* twoPasses = makeEffect({makePass("color", "transparent", {colorParameter("color", 0.3f, 0, 0, 1)}),
                                    makePass("color", "transparent", {colorParameter("color", 0.4f, 0, 0, 1)})});
    at(addQuad(twoPasses, -1, -1, 1, 1), 5);
    // Equal distances keep the scene order, frame after frame.
    at(addQuad(colored("transparent", 0.5f), -1, -1, 1, 1), 0);
    at(addQuad(colored("transparent", 0.6f), -1, -1, 1, 1), 0);
    // Without a node a model sorts at the origin.
    addQuad(colored("transparent", 0.7f), -1, -1, 1, 1);
    // Two frames check that the order, including ties, stays the same from frame to frame.
    for (int frame = 0; frame < 2; ++frame) {
        GLRecorder::start();
        renderer()->render(&scene(), 0.1f);
        EXPECT_THAT(colorUploads(GLRecorder::stop()),
                    ElementsAre("[0.3, 0, 0, 1]", "[0.4, 0, 0, 1]", "[0.2, 0, 0, 1]", "[0.5, 0, 0, 1]",
                                "[0.6, 0, 0, 1]", "[0.7, 0, 0, 1]", "[0.1, 0, 0, 1]"));
        relist();
    }
}

TEST_F(RendererForward, TheShadowStageDrawsOnlyShadowCasters) {
    addLight(Light::DIRECTIONAL, 1);
    Effect* casting = makeEffect({makePass("color", "shadowcast", {}, {{"KL_CASTING_SHADOW", Value(true)}})});
    Effect* notCasting = makeEffect({makePass("color", "shadowcast", {}, {{"KL_CASTING_SHADOW", Value(false)}})});
    Effect* undeclared = makeEffect({makePass("color", "shadowcast")});
    // All three quads have only a shadowcast pass.
    for (Effect* effect : {casting, notCasting, undeclared}) {
        addQuad(effect, -1, -1, 1, 1);
    }
    device()->resetDrawCalls();
    renderer()->render(&scene(), 0.1f);
    // Only the pass with KL_CASTING_SHADOW true is drawn; with no camera there are no other draws.
    EXPECT_EQ(device()->getDrawCalls(), 1u);
    // The shadow stage uploads the shadow map bias.
    EXPECT_NE(device()->getUniformRecord(uniforms::kShadowMapBias), nullptr);
}

TEST_F(RendererForward, TimeAdvancesWithRenderOnly) {
    Camera* camera = addCamera();
    renderer()->render(&scene(), 0.25f);
    renderer()->render(&scene(), 0.5f);
    // Slot 0 accumulates the deltas, 0.25 + 0.5 = 0.75, slot 1 holds the last delta, slot 2 holds
    // 2 after two render calls.
    EXPECT_EQ(renderer()->getTime()[0], 0.75f);
    EXPECT_EQ(renderer()->getTime()[1], 0.5f);
    EXPECT_EQ(renderer()->getTime()[2], 2.0f);
    // Rendering one camera leaves the time slots untouched.
    renderer()->renderCamera(camera, &scene());
    EXPECT_EQ(renderer()->getTime()[0], 0.75f);
    EXPECT_EQ(renderer()->getTime()[2], 2.0f);
}

TEST_F(RendererForward, WhatCannotBeDrawnIsSkipped) {
    addCamera();
    // A camera and a light without a node, a model without an effect, and a
    // pass whose program has no template.
    scene().addCamera(keep(new Camera()));
    scene().addLight(keep(new Light()));
    // A null effect.
    addQuad(nullptr, -1, -1, 1, 1);
    // The program name has no template in the fixture's library.
    addQuad(makeEffect({makePass("no-such-program", "opaque")}), -1, -1, 1, 1);
    device()->resetDrawCalls();
    std::string output = captureStdout([&] { renderer()->render(&scene(), 0.1f); });
    EXPECT_THAT(output, HasSubstr("pass of program no-such-program skipped"));
    // A second frame with the same scene logs nothing more for the same program.
    relist();
    output = captureStdout([&] { renderer()->render(&scene(), 0.1f); });
    EXPECT_EQ(output, "") << "reported once";
    // No draw over both frames: every model here either has no effect or only a pass without a
    // program.
    EXPECT_EQ(device()->getDrawCalls(), 0u);
}

} // namespace
} // namespace keeltest
