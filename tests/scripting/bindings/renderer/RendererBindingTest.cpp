/*
 * Shared fixture for the renderer binding tests. SetUp opens a headless view, registers the gfx,
 * manual gfx and renderer bindings, starts the engine and keeps the device in the script variable
 * device; TearDown undoes this in reverse order. A node memory pool script and helpers for count
 * messages and pixels complete it.
 */
#include "RendererBindingTest.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/manual/jsb_gfx_manual.hpp"

namespace keeltest {

// Builds a pool with four slots and eleven typed arrays sized per slot. register hands header and
// sign to updateCommonData and the arrays to updateNodeData for unit 0; use marks a slot in sign
// and fills its entries.
const char* const kNodeUnitScript = R"(
var slots = 4;
var pool = new renderer.NodeMemPool();
var header = new Uint16Array(2);
header[1] = 1;
var sign = new Uint16Array(slots * 2);
function makeBlocks(n) {
    return [new Uint32Array(n), new Float32Array(n * 10), new Float32Array(n * 16), new Float32Array(n * 16),
            new Uint32Array(n * 2), new Int32Array(n), new Int32Array(n), new Uint8Array(n), new Uint8Array(n),
            new Float64Array(n), new Float32Array(n * 2)];
}
var blocks = makeBlocks(slots);
function register() {
    pool.updateCommonData(0, header, sign);
    pool.updateNodeData.apply(pool, [0].concat(blocks));
}
function use(slot, x, y) {
    sign[slot * 2 + 1] = 1;
    blocks[0][slot] = 0x4 | 0x8 | 0x20 | 0x80;
    blocks[1].set([x, y, 0, 0, 0, 0, 1, 1, 1, 1], slot * 10);
    blocks[6][slot] = -1;
    blocks[7][slot] = 255;
}
function setParent(slot, parentSlot) {
    blocks[4].set([0, parentSlot], slot * 2);
}
)";

void RendererBindingTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openHeadlessView(_view, kSize));

    prepareStart();
    engine()->addRegisterCallback(register_all_gfx);
    engine()->addRegisterCallback(register_all_gfx_manual);
    engine()->addRegisterCallback(register_all_renderer);
    ASSERT_TRUE(engine()->start());
    eval("var device = gfx.Device.getInstance();");
}

void RendererBindingTest::TearDown() {
    // Script objects go first, then the device, then pending autoreleased objects and finally the
    // view.
    engine()->cleanup();
    keel::renderer::DeviceGraphics::destroy();
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    _view.reset();
}

std::string RendererBindingTest::countMessage(size_t given, size_t expected) {
    return "wrong number of arguments: " + std::to_string(given) + ", was expecting " + std::to_string(expected);
}

void RendererBindingTest::clearView(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

Pixel RendererBindingTest::readPixel(int x, int y) {
    Pixel pixel{};
    // GL counts y from the bottom row of the framebuffer.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

} // namespace keeltest
