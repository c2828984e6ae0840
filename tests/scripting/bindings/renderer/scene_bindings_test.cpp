// Cameras, lights, views and scenes: number signs, the messages of refused
// calls with nothing changed, list and index results, and who keeps what
// alive through garbage collection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EffectsBindingTest.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"

namespace keeltest {
namespace {

using keel::renderer::Camera;
using keel::renderer::Light;
using keel::renderer::RenderFlow;
using keel::renderer::Scene;
using testing::HasSubstr;

// Code whose value, as a string, is `result`.
struct ValueCase {
    // Tests the generated Camera, Light, View and Scene bindings from script: values read back
    // after setters, including what negative numbers turn into for each field, refused calls that
    // return undefined, log a message and change nothing, Scene's lists and index lookups, and
    // lifetimes across garbage collection, checked through reference counts and the scene's weak
    // link. SetUp creates the script globals camera, light and scene. expectValues checks each
    // code's text with no error output, and expectRefused checks for an undefined result and the
    // expected message.
    const char* code;
    const char* result;
};

// A call refused with `message`.
struct RefusedCase {
    const char* code;
    std::string message;
};

class SceneBindings : public EffectsBindingTest {
protected:
    void SetUp() override {
        EffectsBindingTest::SetUp();
        eval("var camera = new renderer.Camera(); var light = new renderer.Light();"
             "var scene = new renderer.Scene();");
    }
    template <size_t N>
    void expectValues(const ValueCase (&cases)[N]) {
        for (const auto& c : cases) {
            se::Value result;
            // Only the error stream is kept; any text there fails the case even if the value
            // matches.
            const std::string err = captureOutput([&] { result = eval(std::string("String((") + c.code + "))"); }).err;
            EXPECT_EQ(result.toString(), c.result) << c.code;
            EXPECT_EQ(err, "") << c.code;
        }
    }
    template <size_t N>
    void expectRefused(const RefusedCase (&cases)[N]) {
        for (const auto& c : cases) {
            se::Value result;
            const std::string err = captureOutput([&] { result = eval(c.code); }).err;
            EXPECT_TRUE(result.isUndefined()) << c.code;
            EXPECT_THAT(err, HasSubstr(c.message)) << c.code;
        }
    }
};

TEST_F(SceneBindings, CameraNumbersKeepTheirTypes) {
    // Clear flags and type read -1 back as 255, so they keep 8 unsigned bits (-1 wraps to 255).
    // Culling mask, priority and stencil keep their sign.
    const ValueCase cases[] = {
        {"camera.setClearFlags(-1), camera.getClearFlags()", "255"},
        {"camera.setClearFlags(5), camera.getClearFlags()", "5"},
        {"camera.setType(1), camera.getType()", "1"},
        {"camera.setType(-1), camera.getType()", "255"},
        {"camera.setCullingMask(-1), camera.getCullingMask()", "-1"},
        {"camera.setPriority(-3), camera.getPriority()", "-3"},
        {"camera.setStencil(-2), camera.getStencil()", "-2"},
        {"camera.setDepth(0.5), camera.getDepth()", "0.5"},
        {"camera.setFov(0.25), camera.getFov()", "0.25"},
        {"camera.setNear(0.125), camera.getNear()", "0.125"},
        {"camera.setFar(64), camera.getFar()", "64"},
        {"camera.setOrthoHeight(32), camera.getOrthoHeight()", "32"},
        {"camera.setStages(['opaque', 'transparent']), camera.getStages().join()", "opaque,transparent"},
        {"camera.getFrameBuffer()", "null"},
        {"fb = new gfx.FrameBuffer(), camera.setFrameBuffer(fb), camera.getFrameBuffer() === fb", "true"},
        {"camera.setFrameBuffer(null), camera.getFrameBuffer()", "null"},
    };
    expectValues(cases);
}

TEST_F(SceneBindings, RefusedCameraCallsChangeNothing) {
    // Known colour and rect values are set first, so the checks after the refused calls can show
    // that nothing changed.
    eval("camera.setColor(0.5, 0.5, 0.5, 1); camera.setRect(0, 0, 1, 1);");
    // Even an explicit undefined counts as an argument, and a NaN rect coordinate or a
    // non-framebuffer object is refused as a bad argument.
    const RefusedCase cases[] = {
        {"camera.getDepth(1)", countMessage(1, 0)},
        {"camera.getClearFlags(undefined)", countMessage(1, 0)},
        {"camera.setRect(0, 0, 0.5)", countMessage(3, 4)},
        {"camera.setColor(1, 1, 1)", countMessage(3, 4)},
        {"camera.setColor(1, 1, 'red', 1)", badArguments("js_renderer_Camera_setColor")},
        {"camera.setRect(0, NaN, 0.5, 0.5)", badArguments("js_renderer_Camera_setRect")},
        {"camera.setFrameBuffer(camera)", badArguments("js_renderer_Camera_setFrameBuffer")},
        {"camera.setFrameBuffer({})", badArguments("js_renderer_Camera_setFrameBuffer")},
        {"camera.setWorldMatrix([1, 2])", badArguments("js_renderer_Camera_setWorldMatrix")},
        {"camera.setStages('opaque')", badArguments("js_renderer_Camera_setStages")},
        {"renderer.Camera.prototype.getFov.call(light)", invalidNative("js_renderer_Camera_getFov")},
    };
    expectRefused(cases);
    // After every refusal, the colour, the rect width and the empty framebuffer are still what
    // they were.
    const Camera* camera = nativeOf<Camera>("camera");
    EXPECT_EQ(camera->getColor().r, 0.5f);
    EXPECT_EQ(camera->getRect().w, 1.0f);
    EXPECT_EQ(camera->getFrameBuffer(), nullptr);
}

TEST_F(SceneBindings, LightValuesAndRefusals) {
    eval("light.setColor(0.5, 0.25, 1);");
    // getSpotAngleUniform has two entries, the second being the spot exponent of 3.
    // getViewPorjMatrix returns the same 16 values as getViewProjMatrix.
    const ValueCase values[] = {
        {"c = light.getColor(), [c.r, c.g, c.b].join()", "0.5,0.25,1"},
        {"light.setFrustumEdgeFalloff(-2), light.getFrustumEdgeFalloff()", "-2"},
        {"light.setShadowResolution(-1), light.getShadowResolution()", "-1"},
        {"light.setType(2), light.getType()", "2"},
        {"light.setSpotExp(3), light.getSpotAngleUniform().length", "2"},
        {"light.getSpotAngleUniform()[1]", "3"},
        {"light.getViewProjMatrix().join() === light.getViewPorjMatrix().join()", "true"},
        {"light.getViewProjMatrix().length", "16"},
        {"light.getWorldMatrix()", "null"},
        {"light.getShadowMap()", "null"},
        {"light.update(device)", "undefined"},
        {"light.setRange(4), light.getRange()", "4"},
    };
    expectValues(values);
    // A null or non-device argument to update is refused the same way as a wrong type to a setter.
    const RefusedCase refused[] = {
        {"light.setColor(1, 0)", countMessage(2, 3)},
        {"light.setColor(1, 'x', 0)", badArguments("js_renderer_Light_setColor")},
        {"light.setColor(1, 0, 0, 0)", countMessage(4, 3)},
        {"light.getRange(1)", countMessage(1, 0)},
        {"light.getWorldMatrix(light)", countMessage(1, 0)},
        {"light.update(null)", badArguments("js_renderer_Light_update")},
        {"light.update(light)", badArguments("js_renderer_Light_update")},
        {"light.setWorldMatrix('m')", badArguments("js_renderer_Light_setWorldMatrix")},
    };
    expectRefused(refused);
    // The colour set before the refused setColor calls is still in place.
    const keel::Vec3& color = nativeOf<Light>("light")->getColor();
    EXPECT_EQ(color.x, 0.5f);
    EXPECT_EQ(color.y, 0.25f);
    EXPECT_EQ(color.z, 1.0f);
}

TEST_F(SceneBindings, SceneListsAndIndices) {
    eval("var second = new renderer.Light(); scene.addLight(light); scene.addLight(second);");
    Light* first = nativeOf<Light>("light");
    Light* second = nativeOf<Light>("second");
    // Each light is counted twice here; removing it from the scene below brings that count down to
    // 1.
    ASSERT_EQ(first->getReferenceCount(), 2);
    // getLight returns the same wrapper on every call, and an index past the end, even 1e12, gives
    // null, not an error.
    const ValueCase cases[] = {
        {"lights = scene.getLights(), lights.length === 2 && lights[0] === light && lights[1] === second", "true"},
        {"scene.getLight(1) === second && scene.getLight(1) === scene.getLight(1)", "true"},
        {"scene.getLightCount()", "2"},
        {"scene.getLight(2)", "null"},
        {"scene.getLight(1e12)", "null"},
        {"scene.getCamera(0)", "null"},
        {"scene.getCameras().length", "0"},
        {"scene.addCamera(camera), scene.getCameras()[0] === camera && scene.getCamera(0) === camera", "true"},
        {"scene.getCameraCount()", "1"},
        {"scene.setDebugCamera(null)", "undefined"},
        {"view = new renderer.View(), scene.addView(view), scene.removeView(view)", "undefined"},
    };
    expectValues(cases);
    // Reading the lists and lights through the bindings leaves both reference counts unchanged.
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(second->getReferenceCount(), 2);

    const RefusedCase refused[] = {
        {"scene.addLight(null)", badArguments("js_renderer_Scene_addLight")},
        {"scene.addLight(camera)", badArguments("js_renderer_Scene_addLight")},
        {"scene.addCamera(undefined)", badArguments("js_renderer_Scene_addCamera")},
        {"scene.addCamera(light)", badArguments("js_renderer_Scene_addCamera")},
        {"scene.addView(null)", badArguments("js_renderer_Scene_addView")},
        {"scene.getLight('first')", badArguments("js_renderer_Scene_getLight")},
        {"scene.getLight()", countMessage(0, 1)},
        {"scene.removeLight(scene)", badArguments("js_renderer_Scene_removeLight")},
        {"renderer.Scene.prototype.reset.call(light)", invalidNative("js_renderer_Scene_reset")},
    };
    expectRefused(refused);
    // None of the refused adds put a null or wrong object into the scene's lists.
    const Scene* scene = nativeOf<Scene>("scene");
    EXPECT_EQ(scene->getLightCount(), 2u);
    EXPECT_EQ(scene->getCameraCount(), 1u);
    EXPECT_TRUE(scene->getViews().empty());
    // The scene walks its lists without tripping on anything refused.
    eval("scene.sortCameras(); scene.reset(); scene.removeLight(light);");
    EXPECT_EQ(scene->getLightCount(), 1u);
    // removeLight dropped the scene's reference, leaving only the script's.
    EXPECT_EQ(first->getReferenceCount(), 1);
}

TEST_F(SceneBindings, SceneKeepsItsLightsAndIsDeletedWithItsObject) {
    // The light is made inside a function, so after the call only the scene still refers to it.
    eval("(function () { var l = new renderer.Light(); l.setRange(7); scene.addLight(l); })();");
    Scene* scene = nativeOf<Scene>("scene");
    Light* light = scene->getLight(0);
    ASSERT_NE(light, nullptr);
    collectGarbage();
    // After collection, the scene's reference is the only one left, and the light still answers
    // with the range set in the script.
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(eval("String(scene.getLight(0).getRange())").toString(), "7");

    // The weak link holds the scene's address until the scene is deleted, then reads null.
    const std::shared_ptr<Scene*> link = scene->getWeakLink();
    eval("scene = null");
    collectGarbage();
    // Dropping the script object and collecting deletes the scene.
    EXPECT_EQ(*link, nullptr);
}

TEST_F(SceneBindings, FlowKeepsItsSceneThroughCollection) {
    // The scene is created inline and no global refers to it, so only the flow keeps it alive.
    eval("var forward = new renderer.ForwardRenderer(); forward.init(device, [], null, 16, 16);"
         "var flow = new renderer.RenderFlow(device, new renderer.Scene(), forward);");
    const RenderFlow* flow = nativeOf<RenderFlow>("flow");
    ASSERT_NE(flow, nullptr);
    const std::shared_ptr<Scene*> link = flow->getScene()->getWeakLink();
    collectGarbage();
    // The flow still has the same scene after collection.
    EXPECT_EQ(*link, flow->getScene());
    EXPECT_NE(*link, nullptr);
    eval("flow = null");
    collectGarbage();
    // Releasing the flow's script object and collecting deletes the scene the flow held.
    EXPECT_EQ(*link, nullptr);
}

} // namespace
} // namespace keeltest
