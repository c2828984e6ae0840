// The hand-written renderer bindings: stages, vectors written into the
// caller's object, scene nodes reached through "_proxy" and "_owner",
// effect assets, typed effect properties and the effect's id.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EngineFixture.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.hpp"

namespace keeltest {
namespace {

using keel::renderer::Camera;
using keel::renderer::Effect;
using keel::renderer::Light;
using keel::renderer::NodeProxy;
using testing::HasSubstr;

// Exercises the hand-written renderer bindings, registered after the generated gfx and renderer
// ones. It covers the stage name registry, camera and view methods that write a vector into an
// object the caller passes, camera and light nodes given as script objects holding _proxy and
// _owner, effect initialisation from the asset literal, setProperty typed by each property's
// declared type, and an effect's self id. Errors are matched as substrings of logged output, and
// many expect kSource followed by the line number where the binding logged them. Most refusal
// cases also check that the script object or the native state was left unchanged.
const char* const kSource = "scripting/js-bindings/manual/jsb_renderer_manual";

// An effect asset of one technique with one pass holding a FLOAT4 "color"
// and a TEXTURE_2D "mainTexture".
const char* const kAsset = R"([{_passes: [{
    _programName: 'sprite', _stage: 'transparent',
    _properties: {color: {name: 'color', type: 16, value: new Float32Array([1, 1, 1, 1])},
                  mainTexture: {name: 'mainTexture', type: 29, value: null}},
    _defines: {}, _cullMode: 0, _blend: true, _blendEq: 32774, _blendSrc: 770, _blendDst: 771,
    _blendAlphaEq: 32774, _blendSrcAlpha: 770, _blendDstAlpha: 771, _blendColor: 4294967295,
    _depthTest: false, _depthWrite: false, _depthFunc: 515,
    _stencilFuncFront: 519, _stencilRefFront: 0, _stencilMaskFront: 255, _stencilFailOpFront: 7680,
    _stencilZFailOpFront: 7680, _stencilZPassOpFront: 7680, _stencilWriteMaskFront: 255,
    _stencilFuncBack: 519, _stencilRefBack: 0, _stencilMaskBack: 255, _stencilFailOpBack: 7680,
    _stencilZFailOpBack: 7680, _stencilZPassOpBack: 7680, _stencilWriteMaskBack: 255}]}])";

class RendererManual : public EngineTest {
protected:
    // The three register callbacks are added between prepareStart and start, so the manual
    // bindings are installed together with the generated classes they extend.
    void SetUp() override {
        prepareStart();
        engine()->addRegisterCallback(register_all_gfx);
        engine()->addRegisterCallback(register_all_renderer);
        engine()->addRegisterCallback(register_all_renderer_manual);
        // If the engine fails to start, none of the bindings exist, so the test stops here.
        ASSERT_TRUE(engine()->start());
    }
    // A node proxy with its own node memory, as the script global `name`
    // (the script object holds the only reference).
    NodeProxy* nodeProxy(const char* name) {
        // The returned pointer stays valid only while the script global named name keeps its
        // object alive.
        auto* node = new NodeProxy();
        se::Value value;
        EXPECT_TRUE(native_ptr_to_seval(node, &value));
        node->release();
        engine()->getGlobalObject()->setProperty(name, value);
        return node;
    }
};

TEST_F(RendererManual, StageRegistry) {
    // Stages can be added through renderer.addStage or renderer.Config.addStage.
    eval("renderer.addStage('manual-test-a'); renderer.Config.addStage('manual-test-b');");
    const int32_t a = eval("renderer.stageID('manual-test-a')").toInt32();
    const int32_t b = eval("renderer.stageID('manual-test-b')").toInt32();
    EXPECT_GE(a, 0);
    EXPECT_NE(a, b);
    // Adding a name a second time is not an error and does not give it a new id.
    eval("renderer.addStage('manual-test-a')");
    EXPECT_EQ(eval("renderer.stageID('manual-test-a')").toInt32(), a) << "a known name keeps its id";
    EXPECT_EQ(eval("renderer.stageID('manual-test-never')").toInt32(), -1);
    EXPECT_EQ(eval("renderer.stageIDs([])").toUint32(), 0u);
    // The unknown name adds nothing, so the result for the two names equals a's id alone.
    EXPECT_EQ(eval("renderer.stageIDs(['manual-test-a', 'manual-test-never'])").toUint32(),
              static_cast<uint32_t>(a));
    // All three messages are expected from one eval, so each refused call logs and returns, and
    // the rest of the script still runs.
    const std::string err = errorsOf("renderer.stageID(); renderer.Config.addStage('x', 'y'); renderer.stageIDs(7)");
    EXPECT_THAT(err, HasSubstr(std::string("[ERROR] (") + kSource +
                               ", 292): wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(err, HasSubstr(", 346): wrong number of arguments: 2, was expecting 1"));
    EXPECT_THAT(err, HasSubstr("Function: js_renderer_getStageIDs\nConvert arg0 failed!"));
    EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke js_renderer_getStageIDs, location: " +
                               std::string(kSource) + ":277"));
}

TEST_F(RendererManual, ScreenToWorldWritesIntoTheCallersObject) {
    nodeProxy("proxy");
    eval("var camera = new renderer.Camera(); camera.setNode({_proxy: proxy});"
         "var out = {keep: 'me', x: 'old'};");
    // The call returns the very object passed as out, not a new one.
    EXPECT_TRUE(eval("camera.screenToWorld(out, {x: 10, y: 20, z: 0.5}, 100, 100) === out").toBoolean());
    // Only x, y and z are written: keep survives and the old string x becomes a number.
    EXPECT_EQ(eval("out.keep + ' ' + typeof out.x + typeof out.y + typeof out.z").toString(), "me numbernumbernumber");
    EXPECT_TRUE(eval("camera.worldToScreen(out, {x: 0, y: 0, z: 0}, 100, 100) === out").toBoolean());

    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"camera.screenToWorld(untouched, {x: 0, y: 0, z: 0}, 1)",
         ", 108): wrong number of arguments: 3, was expecting 4"},
        {"camera.worldToScreen(untouched, {x: 0, y: 0, z: 0}, 1, 1, 1)",
         ", 139): wrong number of arguments: 5, was expecting 4"},
        {"camera.screenToWorld(untouched, 'no vector', 1, 1)", "Convert arg1 failed!"},
        {"camera.screenToWorld(untouched, {x: 0, y: 0, z: 0}, {}, 1)", "Convert arg2 failed!"},
        {"camera.screenToWorld(5, {x: 0, y: 0, z: 0}, 1, 1)", "Convert arg0 failed!"},
        {"renderer.Camera.prototype.screenToWorld.call({}, untouched, {x: 0, y: 0, z: 0}, 1, 1)",
         "js_renderer_Camera_screenToWorld : Invalid Native Object"},
    };
    // untouched is recreated for every case, so a write left by one failing call cannot hide in a
    // later check.
    for (const auto& f : failures) {
        eval("var untouched = {a: 1}");
        const std::string err = errorsOf(std::string("var result = ") + f.call);
        EXPECT_THAT(err, HasSubstr(f.message)) << f.call;
        // A refused call leaves the out object as it was and returns undefined.
        EXPECT_EQ(eval("JSON.stringify(untouched) + typeof result").toString(), "{\"a\":1}undefined") << f.call;
    }
}

TEST_F(RendererManual, CameraAndLightNodesComeFromTheScriptNode) {
    NodeProxy* node = nodeProxy("proxy");
    eval("var camera = new renderer.Camera(); var light = new renderer.Light();"
         "var sceneNode = {_proxy: proxy}; proxy._owner = sceneNode;");
    Camera* camera = nativeOf<Camera>("camera");
    // A fresh camera has no node, so getNode returns null.
    EXPECT_TRUE(eval("camera.getNode() === null").toBoolean()) << "a camera without a node";
    EXPECT_TRUE(eval("camera.setNode(sceneNode); camera.getNode() === sceneNode").toBoolean());
    EXPECT_EQ(camera->getNode(), node);
    eval("light.setNode(sceneNode)");
    EXPECT_EQ(nativeOf<Light>("light")->getNode(), node);

    // Once the proxy's _owner is gone, getNode has no script node to return and gives null, even
    // though the native node is still set (checked below).
    eval("delete proxy._owner");
    EXPECT_TRUE(eval("camera.getNode() === null").toBoolean()) << "a proxy without an owner";

    // An argument without a usable _proxy is reported as Cannot find node proxy; a _proxy that is
    // not a NodeProxy is reported as Invalid Node Proxy.
    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"camera.setNode({})", "js_renderer_Camera_setNode : Cannot find node proxy form Node"},
        {"camera.setNode(3)", "js_renderer_Camera_setNode : Cannot find node proxy form Node"},
        {"camera.setNode({_proxy: camera})", "js_renderer_Camera_setNode : Invalid Node Proxy"},
        {"camera.setNode({_proxy: {}})", "js_renderer_Camera_setNode : Invalid Node Proxy"},
        {"light.setNode({_proxy: new renderer.View()})", "js_renderer_Light_setNode : Invalid Node Proxy"},
        {"light.setNode()", ", 195): wrong number of arguments: 0, was expecting 1"},
    };
    for (const auto& f : failures) {
        EXPECT_THAT(errorsOf(f.call), HasSubstr(f.message)) << f.call;
    }
    EXPECT_EQ(camera->getNode(), node) << "failed calls leave the node";
    // An explicit null _proxy is accepted and clears the native node.
    eval("camera.setNode({_proxy: null})");
    EXPECT_EQ(camera->getNode(), nullptr);
}

TEST_F(RendererManual, ExtractViewTakesOnlyAView) {
    eval("var light = new renderer.Light(); var view = new renderer.View();");
    EXPECT_EQ(errorsOf("light.extractView(view, ['opaque'])"), "");
    // A camera, null, a texture and a plain object are all refused as the first argument.
    for (const char* wrong : {"new renderer.Camera()", "null", "new gfx.Texture2D()", "{}"}) {
        EXPECT_THAT(errorsOf(std::string("light.extractView(") + wrong + ", [])"),
                    HasSubstr("Function: js_renderer_Light_extractView\nConvert arg0 failed!"))
            << wrong;
    }
    EXPECT_THAT(errorsOf("light.extractView(view)"),
                HasSubstr(", 173): wrong number of arguments: 1, was expecting 2"));
}

TEST_F(RendererManual, ViewVectorsGoIntoTheCallersObject) {
    eval("var view = new renderer.View(); var out = {tag: 1};");
    EXPECT_TRUE(eval("view.getForward(out) === out && view.getPosition(out) === out").toBoolean());
    // A fresh view gives 0,0,0 for both vectors, and the caller's other property, tag, is kept.
    EXPECT_EQ(eval("out.tag + ':' + out.x + ',' + out.y + ',' + out.z").toString(), "1:0,0,0");
    EXPECT_THAT(errorsOf("view.getForward()"), HasSubstr(", 217): wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(errorsOf("view.getPosition('text')"),
                HasSubstr("Function: js_renderer_View_getPosition\nConvert arg0 failed!"));
}

TEST_F(RendererManual, SelfIsAnOpaqueIdStableAcrossWrappers) {
    // After e is set to null, the variant is the only thing that still reaches the first effect's
    // native.
    eval(std::string("var e = new renderer.EffectNative(); e.init(") + kAsset +
         "); var variant = new renderer.EffectVariant(e); var first = e.self();"
         "var other = new renderer.EffectNative(); e = null;");
    Effect* effect = nativeOf<Effect>("variant.getEffect()");
    // The collection can free the first wrapper, so the next getEffect may create a new wrapper
    // for the same native.
    collectGarbage();
    // The first wrapper is gone; the variant keeps the effect and gives a new one.
    EXPECT_TRUE(eval("variant.getEffect().self() === first").toBoolean());
    EXPECT_EQ(nativeOf<Effect>("variant.getEffect()"), effect);
    EXPECT_FALSE(eval("other.self() === first").toBoolean());
    // The id is not the native pointer's address as a number.
    EXPECT_NE(eval("first").toNumber(), static_cast<double>(reinterpret_cast<uintptr_t>(effect)));
    EXPECT_THAT(errorsOf("renderer.EffectNative.prototype.self.call(new renderer.View())"),
                HasSubstr("js_renderer_Effect_self : Invalid Native Object"));
}

TEST_F(RendererManual, InitChecksItsEffectAndItsAsset) {
    Effect* effect = nativeOf<Effect>(std::string("var e = new renderer.EffectNative(); e.init(") + kAsset + "); e");
    ASSERT_NE(effect, nullptr);
    // The asset has one technique, so init builds exactly one.
    EXPECT_EQ(effect->getTechniques().size(), 1u);
    EXPECT_THAT(errorsOf("e.init()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(errorsOf("renderer.EffectNative.prototype.init.call({}, [])"),
                HasSubstr("js_renderer_Effect_init : Invalid Native Object"));
    EXPECT_THAT(errorsOf("e.init('not an asset')"), HasSubstr("js_renderer_Effect_init : Error processing arguments"));
    // Neither the wrong argument count, the call on a plain object, nor the string asset replaced
    // the technique built earlier.
    EXPECT_EQ(effect->getTechniques().size(), 1u) << "failed calls leave the techniques";
}

TEST_F(RendererManual, SetPropertyByTheDeclaredType) {
    Effect* effect = nativeOf<Effect>(std::string("var e = new renderer.EffectNative(); e.init(") + kAsset + "); e");
    ASSERT_NE(effect, nullptr);
    // Bound directly, later writes by the script are what the draw reads.
    EXPECT_EQ(errorsOf("var tint = new Float32Array([0.5, 0.5, 0.5, 1]); e.setProperty('color', tint, -1, true);"
                       "tint[0] = 0.25;"),
              "");
    EXPECT_FLOAT_EQ(static_cast<const float*>(effect->getProperty("color")->getValue())[0], 0.25f);
    // A texture array of one element sets that texture.
    auto* texture = nativeOf<keel::renderer::Texture2D>("var tex = new gfx.Texture2D(); tex");
    eval("e.setProperty('mainTexture', [tex], -1, false)");
    EXPECT_EQ(effect->getProperty("mainTexture")->getTexture(), texture);
    // Passes without the name are skipped: success, nothing changes.
    EXPECT_EQ(errorsOf("e.setProperty('absent', 1, -1, false)"), "");
    EXPECT_EQ(effect->getProperty("absent"), nullptr);

    // A plain array is refused for the FLOAT4 color when not bound directly, and a non-number pass
    // index gets its own passIdx message.
    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"e.setProperty('color', 1, -1)", ", 418): wrong number of arguments: 3, was expecting 4"},
        {"e.setProperty('color', [1, 2, 3, 4], -1, false)",
         "js_renderer_EffectBase_setProperty : Error processing arguments"},
        {"e.setProperty('color', tint, {}, false)", "js_renderer_EffectBase_setProperty : passIdx Error"},
        {"renderer.EffectBase.prototype.setProperty.call(new renderer.Camera(), 'color', tint, -1, false)",
         "js_renderer_EffectBase_setProperty : Invalid Native Object"},
    };
    for (const auto& f : failures) {
        EXPECT_THAT(errorsOf(f.call), HasSubstr(f.message)) << f.call;
    }
}

} // namespace
} // namespace keeltest
