// "RenderFlow" driven by a script: its constructor's checks, render with
// two or three arguments, world matrices computed in the node memory the
// script wrote, and the scene it keeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RendererBindingTest.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"

namespace keeltest {
namespace {

using namespace keel::renderer;
using testing::HasSubstr;

// Drives renderer.RenderFlow through its script binding: which constructor arguments it refuses,
// how render picks cameras by its argument count, how world matrices come out of the node memory
// blocks the script writes, and how long the flow keeps its scene and renderer across garbage
// collection. SetUp evaluates kNodeUnitScript, creates the script globals scene and forward, and
// initialises the forward renderer at kSize by kSize. makeClearingCamera builds cameras whose only
// visible effect is a solid clear colour. Reading the pixel at (8, 8) and comparing it with the
// three colour constants shows which camera, if any, drew last.
const Pixel kBlue{0, 0, 255, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kRed{255, 0, 0, 255};

class RenderFlowBindings : public RendererBindingTest {
protected:
    void SetUp() override {
        RendererBindingTest::SetUp();
        eval(kNodeUnitScript);
        eval("var scene = new renderer.Scene(); var forward = new renderer.ForwardRenderer();");
        // The renderer must be initialised before any render call, so a failure here stops the
        // test instead of letting later pixel checks fail for an unrelated reason.
        ASSERT_TRUE(nativeOf<ForwardRenderer>("forward")->init(DeviceGraphics::getInstance(), {}, nullptr, kSize,
                                                               kSize));
    }

    // A camera (bound to `name`) that clears the whole view to a colour.
    void makeClearingCamera(const char* name, float r, float g, float b) {
        eval(std::string("var ") + name + " = new renderer.Camera();");
        auto* camera = nativeOf<Camera>(name);
        ASSERT_NE(camera, nullptr);
        // Releasing the creation reference right after setNode relies on the camera holding its
        // own reference to the node.
        auto* node = new NodeProxy();
        camera->setNode(node);
        node->release();
        // An orthographic camera that clears only colour fills the view with (r, g, b, 1), so one
        // pixel is enough to tell the cameras apart.
        camera->setType(Camera::ORTHOGRAPHIC);
        camera->setClearFlags(View::kClearColor);
        camera->setColor(r, g, b, 1);
    }
};

TEST_F(RenderFlowBindings, TheConstructorTakesADeviceASceneAndARenderer) {
    // Replacing the prototype's _ctor with a counter shows that the script-side hook runs on every
    // attempt, refused ones included: made goes up by one per case.
    eval("var made = 0; renderer.RenderFlow.prototype._ctor = function () { ++made; };");
    // The refused cases cover a wrong argument count, a number where the renderer goes, scene and
    // renderer swapped, a plain object or null as the scene, and an undefined device.
    const struct {
        const char* args;
        std::string message;
    } refused[] = {
        {"device, scene", countMessage(2, 3)},
        {"device, scene, forward, 1", countMessage(4, 3)},
        {"device, scene, 3", "js_renderer_RenderFlow_constructor : Error processing arguments"},
        {"device, forward, scene", "js_renderer_RenderFlow_constructor : Error processing arguments"},
        {"device, {}, forward", "js_renderer_RenderFlow_constructor : Error processing arguments"},
        {"device, null, forward", "js_renderer_RenderFlow_constructor : Error processing arguments"},
        {"undefined, scene, forward", "js_renderer_RenderFlow_constructor : Error processing arguments"},
    };
    // This mirrors the script counter and is incremented once for each constructor call expected
    // to reach the hook.
    int made = 0;
    for (const auto& c : refused) {
        const std::string err = errorsOf(std::string("var flow = new renderer.RenderFlow(") + c.args + ")");
        EXPECT_THAT(err, HasSubstr(c.message)) << c.args;
        EXPECT_THAT(err, HasSubstr("Failed to invoke js_renderer_RenderFlow_constructor")) << c.args;
        EXPECT_EQ(eval("made").toInt32(), ++made) << c.args;
        // A refused construction registers no instance.
        EXPECT_EQ(RenderFlow::getInstance(), nullptr) << c.args;
        // flow exists as a script object but has no native behind it, so render reports Invalid
        // Native Object instead of touching the renderer.
        EXPECT_THAT(errorsOf("flow.render(null, 0)"),
                    HasSubstr("js_renderer_RenderFlow_render : Invalid Native Object"));
    }
    EXPECT_EQ(errorsOf("flow = new renderer.RenderFlow(device, scene, forward)"), "");
    EXPECT_EQ(eval("made").toInt32(), ++made);
    // The instance that getInstance reports is the native of the one successful construction.
    EXPECT_EQ(RenderFlow::getInstance(), nativeOf<RenderFlow>("flow"));
    EXPECT_EQ(RenderFlow::getInstance()->getScene(), nativeOf<Scene>("scene"));
    EXPECT_EQ(RenderFlow::getInstance()->getForwardRenderer(), nativeOf<ForwardRenderer>("forward"));
}

TEST_F(RenderFlowBindings, RenderTakesTheRootTheTimeAndOptionallyACamera) {
    // inScene clears green and is added to the scene; given clears red and is used only as
    // render's third argument.
    makeClearingCamera("inScene", 0, 1, 0);
    makeClearingCamera("given", 1, 0, 0);
    captureOutput([&] {
        eval("scene.addCamera(inScene); var flow = new renderer.RenderFlow(device, scene, forward);"
             "register(); use(0, 0, 0); var root = new renderer.NodeProxy(0, 0, 'root', 'root');"
             "root.notifyUpdateParent();");
    });

    // Clearing to blue first means blue after the four refused calls proves that none of them
    // drew.
    clearView(0, 0, 1);
    EXPECT_THAT(errorsOf("flow.render(root)"), HasSubstr(countMessage(1, 3)));
    EXPECT_THAT(errorsOf("flow.render(root, 0, given, 1)"), HasSubstr(countMessage(4, 3)));
    // A scene in the camera slot and a camera in the root slot are refused as the wrong types, not
    // as a wrong count.
    EXPECT_THAT(errorsOf("flow.render(root, 0, scene)"),
                HasSubstr("js_renderer_RenderFlow_render : Error processing arguments"));
    EXPECT_THAT(errorsOf("flow.render(inScene, 0)"),
                HasSubstr("js_renderer_RenderFlow_render : Error processing arguments"));
    EXPECT_EQ(readPixel(8, 8), kBlue);

    // Two arguments: every camera of the scene; three: that camera only.
    EXPECT_EQ(errorsOf("flow.render(root, 0)"), "");
    EXPECT_EQ(readPixel(8, 8), kGreen);
    // With three arguments only given draws, so red replaces the green left by the scene's camera.
    EXPECT_EQ(errorsOf("flow.render(root, 1 / 60, given)"), "");
    EXPECT_EQ(readPixel(8, 8), kRed);
    clearView(0, 0, 1);
    // A null root is accepted without error when a camera is given, yet nothing is drawn: the
    // pixel keeps the blue of clearView.
    EXPECT_EQ(errorsOf("flow.render(null, 0, given)"), "");
    EXPECT_EQ(readPixel(8, 8), kBlue);
    // A root without node memory draws through the camera all the same.
    captureOutput([&] { eval("flow.render(new renderer.NodeProxy(7, 7, 'none', 'none'), 0, given)"); });
    EXPECT_EQ(readPixel(8, 8), kRed);
}

TEST_F(RenderFlowBindings, WorldMatricesComeFromTheNodesTheScriptWrote) {
    captureOutput([&] {
        eval(R"(
var flow = new renderer.RenderFlow(device, scene, forward);
register();
use(0, 10, 0);
use(1, 1, 2);
use(2, 3, 0);
blocks[1][1 * 10 + 7] = 2;  // the child's x scale
// The block of native pointers holds whatever a script writes there.
blocks[9].fill(1.2345e-300);
var nodes = [0, 1, 2].map(function (s) { return new renderer.NodeProxy(0, s, 'n' + s, 'n' + s); });
blocks[9].fill(6.02e23);
setParent(1, 0);
setParent(2, 1);
nodes.forEach(function (n) { n.notifyUpdateParent(); });
function worldXY(s) { return [blocks[3][s * 16 + 12], blocks[3][s * 16 + 13]].join(); }
)");
    });
    // The render succeeds even though block 9 holds the garbage written both before and after the
    // proxies were made.
    EXPECT_EQ(errorsOf("flow.render(nodes[0], 0)"), "");
    // The numbers fit local positions (10,0), (1,2) and (3,0) for slots 0 to 2 with node 1's x
    // scale 2. Node 1 is then at 10+1, 0+2 = 11,2, and node 2 at 11 + 2*3 = 17, 2. worldXY reads
    // elements 12 and 13 of each 16-float matrix in block 3.
    EXPECT_EQ(eval("[worldXY(0), worldXY(1), worldXY(2)].join(' ')").toString(), "10,0 11,2 17,2");
    // Element 0 of node 1's world matrix carries its x scale of 2.
    EXPECT_EQ(eval("blocks[3][1 * 16]").toNumber(), 2);

    // Moved by the script: the flow follows the memory, not a copy.
    eval("blocks[1][0] = 20; blocks[0][0] |= 0x4; flow.render(nodes[0], 0)");
    // Each world x moves by the same 10, so the children pick up the parent's new position through
    // the recomputation.
    EXPECT_EQ(eval("[worldXY(0), worldXY(1), worldXY(2)].join(' ')").toString(), "20,0 21,2 27,2");

    // A parent no proxy stands for makes the node a root.
    captureOutput([&] {
        // Writes the pair 3, 9 at offset 2*2 of block 4, node 2's entry, naming a parent for which
        // no proxy was created.
        eval("blocks[4].set([3, 9], 2 * 2); nodes[2].notifyUpdateParent(); flow.render(nodes[0], 0)");
    });
    EXPECT_EQ(nativeOf<NodeProxy>("nodes[2]")->getParent(), nullptr);
}

TEST_F(RenderFlowBindings, TheFlowKeepsItsSceneAndRendererAlive) {
    // camera is added only to a scene created inside the closure, so the flow is that scene's only
    // path from the script.
    makeClearingCamera("camera", 0, 1, 0);
    captureOutput([&] {
        // After forward and scene are set to null, the renderer and the closure's scene stay
        // reachable only through the flow.
        eval("var flow = (function () { var s = new renderer.Scene(); s.addCamera(camera);"
             "  return new renderer.RenderFlow(device, s, forward); })();"
             "forward = null; scene = null;"
             "register(); use(0, 0, 0); var root = new renderer.NodeProxy(0, 0, 'root', 'root');"
             "root.notifyUpdateParent();");
    });
    // The collection must not free the scene or renderer the flow uses: it still renders green
    // afterwards.
    collectGarbage();
    ASSERT_NE(RenderFlow::getInstance(), nullptr);
    EXPECT_NE(RenderFlow::getInstance()->getScene(), nullptr);
    clearView(0, 0, 1);
    EXPECT_EQ(errorsOf("flow.render(root, 0)"), "");
    EXPECT_EQ(readPixel(8, 8), kGreen);

    // The flow goes with its script object; its nodes forget it.
    eval("flow = null;");
    collectGarbage();
    // Collecting the flow's script object clears the instance that getInstance reports.
    EXPECT_EQ(RenderFlow::getInstance(), nullptr);
    // root can still be updated and destroyed once the flow is gone, without errors.
    EXPECT_EQ(errorsOf("root.notifyUpdateParent(); root.destroyImmediately();"), "");
}

} // namespace
} // namespace keeltest
