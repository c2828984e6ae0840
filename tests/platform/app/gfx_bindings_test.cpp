// The gfx module through the real module table: registration, the device's
// script object, argument checks, and the hand-written additions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestApp.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace keeltest {
namespace {

using keel::renderer::DeviceGraphics;
using testing::HasSubstr;

// The native object bound to the script value `code` evaluates to.
template <typename T>
T* nativeOf(const std::string& code) {
    // Evaluates the code in the app's script engine and gives nullptr for a non-object result. The
    // private data is cast to T without a check, so T must be the native class bound to that
    // script class.
    se::Value value = AppTest::eval(code);
    return value.isObject() ? static_cast<T*>(value.toObject()->getPrivateData()) : nullptr;
}

// Uses std::hash<std::string>. The uniform and vertex element lookups below find their records
// under this hash, so the device keys them the same way.
size_t hashOf(const char* name) {
    return std::hash<std::string>{}(name);
}

class GfxBindings : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Every test in this fixture reaches the device through this global `device`.
        eval("var device = gfx.Device.getInstance();");
    }
};

TEST_F(GfxBindings, ClassesAndTheirParents) {
    // Each listed class must be exposed on `gfx` as a constructor.
    EXPECT_EQ(eval("[gfx.GraphicsHandle, gfx.RenderTarget, gfx.RenderBuffer, gfx.VertexBuffer, gfx.Device, "
                   "gfx.Texture, gfx.Program, gfx.Texture2D, gfx.IndexBuffer, gfx.FrameBuffer, "
                   "gfx.VertexFormatNative].every(function (c) { return typeof c === 'function'; })")
                  .toBoolean(),
              true);
    // Through the prototype chain, Texture2D inherits from Texture, RenderTarget and
    // GraphicsHandle, and RenderBuffer inherits from RenderTarget.
    EXPECT_EQ(eval("var t = new gfx.Texture2D(); [t instanceof gfx.Texture, t instanceof gfx.RenderTarget, "
                   "t instanceof gfx.GraphicsHandle, new gfx.RenderBuffer() instanceof gfx.RenderTarget].join()")
                  .toString(),
              "true,true,true,true");
}

TEST_F(GfxBindings, AnExistingGfxObjectKeepsItsProperties) {
    // Before registration, `gfx` already exists with a property `mine`. The bindings are added to
    // that object instead of replacing it, so `mine` keeps its value 7.
    ASSERT_TRUE(restartWithPresetObject("gfx"));
    EXPECT_EQ(eval("gfx.mine + ':' + typeof gfx.Texture2D").toString(), "7:function");
}

TEST_F(GfxBindings, TheDeviceObjectIsOneAndSurvivesNothingFreed) {
    EXPECT_TRUE(eval("gfx.Device.getInstance() === gfx.Device.getInstance()").toBoolean());
    // getInstance hands back one cached object, while each RenderBuffer.create wraps a new native
    // buffer. With a null device, create returns null instead.
    EXPECT_FALSE(eval("gfx.RenderBuffer.create(device, 33189, 4, 4) === gfx.RenderBuffer.create(device, 33189, 4, 4)")
                     .toBoolean());
    EXPECT_TRUE(eval("gfx.RenderBuffer.create(null, 33189, 4, 4) === null").toBoolean());

    // destroy unbinds the old object: calls on it are refused, not run on freed memory.
    eval("var old = gfx.Device.getInstance(); gfx.Device.destroy();");
    // destroy also drops the native singleton, not only the script object.
    EXPECT_EQ(DeviceGraphics::getExistingInstance(), nullptr);
    const Call stale = call("old.enableBlend()");
    EXPECT_THAT(stale.err, HasSubstr("js_gfx_DeviceGraphics_enableBlend : Invalid Native Object"));
    // A getInstance after destroy builds a new native device and a new script object, bound to
    // each other.
    EXPECT_TRUE(eval("var fresh = gfx.Device.getInstance(); fresh !== old").toBoolean());
    EXPECT_EQ(nativeOf<DeviceGraphics>("fresh"), DeviceGraphics::getExistingInstance());
    EXPECT_EQ(call("fresh.enableBlend()").err, "");
}

TEST_F(GfxBindings, ArgumentKinds) {
    DeviceGraphics* native = nativeOf<DeviceGraphics>("device");
    ASSERT_NE(native, nullptr);
    eval("var vb = new gfx.VertexBuffer(); var tex = new gfx.Texture2D();");
    // Each case pairs a call with what it must print. A call with the right arity but an argument
    // of the wrong kind fails on conversion, which prints a different message from an arity error.
    const struct {
        const char* code;
        const char* err; // a part of what goes to standard error, or "" for nothing
    } cases[] = {
        {"device.enableBlend(true)", "wrong number of arguments: 1, was expecting 0"},
        {"device.getCapacity(1)", "wrong number of arguments: 1, was expecting 0"},
        {"device.getCapacity()", ""},
        {"device.setVertexBuffer(0, vb)", ""},
        {"device.setVertexBuffer(0)", "wrong number of arguments: 1, was expecting 3"},
        {"device.setVertexBuffer(0, vb, 0, 0)", "wrong number of arguments: 4, was expecting 3"},
        {"device.setBlendColor(1, 2)", "wrong number of arguments: 2\n"},
        {"device.setBlendColor(1, 2, 'x', 3)", "wrong number of arguments: 4\n"},
        {"device.setIndexBuffer(null)", ""},
        {"device.setIndexBuffer(undefined)", ""},
        {"device.setIndexBuffer(3)", "js_gfx_DeviceGraphics_setIndexBuffer : Error processing arguments"},
        {"device.setIndexBuffer(tex)", "js_gfx_DeviceGraphics_setIndexBuffer : Error processing arguments"},
        {"device.setDepthFunc('513')", "js_gfx_DeviceGraphics_setDepthFunc : Error processing arguments"},
        {"device.setDepthFunc(true)", ""},
        {"device.draw(true, 3)", "js_gfx_DeviceGraphics_draw : Error processing arguments"},
    };
    for (const auto& c : cases) {
        const Call result = call(c.code);
        // Refused or accepted, every call here returns undefined to the script.
        EXPECT_EQ(result.result.toStringForce(), "undefined") << c.code;
        if (std::string(c.err).empty()) {
            EXPECT_EQ(result.err, "") << c.code;
        } else {
            EXPECT_THAT(result.err, HasSubstr(c.err)) << c.code;
            // A refusal also prints the generic invoke failure line after its own message.
            EXPECT_THAT(result.err, HasSubstr("[ERROR] Failed to invoke ")) << c.code;
        }
    }
    // A refused call changed nothing; the accepted ones did.
    EXPECT_EQ(native->getNextState().depthFunc, 1);
    eval("device.setBlendColor(256, 1, 2, 3)");
    // Each component keeps only its low eight bits. 256 becomes 0, so the packed bytes read 00 01
    // 02 03.
    EXPECT_EQ(native->getNextState().blendColor, 0x00010203u);
    call("device.setBlendColor(1, 2, 'x', 3)");
    // The four-argument call with 'x' is refused before anything is stored, so the earlier color
    // stays.
    EXPECT_EQ(native->getNextState().blendColor, 0x00010203u);
    eval("device.setVertexBuffer(2, vb, 5)");
    // The third argument of setVertexBuffer is the offset, which is kept per slot and read back
    // here for slot 2.
    EXPECT_EQ(native->getNextState().getVertexBufferOffset(2), 5);
    eval("device.draw(0, 0)"); // resets the next state
}

TEST_F(GfxBindings, TextureDefaultsAndLargeSizes) {
    // Init with an empty image list and no size falls back to a 4 x 4 texture with the defaults
    // checked below.
    auto* texture = nativeOf<keel::renderer::Texture2D>(
        "var t = new gfx.Texture2D(); t.init(device, {images: []}); t");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 4);
    EXPECT_EQ(texture->getHeight(), 4);
    EXPECT_EQ(texture->getWrapS(), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getGLFormat(), static_cast<uint32_t>(GL_RGB));
    EXPECT_FALSE(texture->hasMipmaps());
    EXPECT_EQ(eval("t.getTarget()").toUint32(), static_cast<uint32_t>(GL_TEXTURE_2D));

    // A width of 16384 is kept as given, and init with a null device returns false.
    EXPECT_EQ(eval("var wide = new gfx.Texture2D(); wide.init(device, {width: 16384, height: 1, glFormat: 6408}); "
                   "wide.getWidth() + ' ' + new gfx.Texture2D().init(null, {})")
                  .toString(),
              "16384 false");
    // The first argument of updateSubImageNative must convert to a sub-image option object, so a
    // bare typed array is refused.
    EXPECT_THAT(call("new gfx.Texture2D().updateSubImageNative(new Uint8Array(20))").err,
                HasSubstr("Convert parameter to TextureSubImageOption failed!"));
}

TEST_F(GfxBindings, ClearUniformsAndTextures) {
    DeviceGraphics* native = nativeOf<DeviceGraphics>("device");
    ASSERT_NE(native, nullptr);
    // Each clear draws into the default frame buffer, and pixel (2, 2) is read back. A two-entry
    // color array reads back as black, and non-numeric depth and stencil do not stop the color
    // clear. The rows depend on their order: the last clear has no color, so it leaves the green
    // from the row before it.
    const struct {
        const char* options;
        uint8_t r, g, b;
    } clears[] = {
        {"{color: [1, 0, 0, 1]}", 255, 0, 0},
        {"{color: [1, 0]}", 0, 0, 0},
        {"{color: [0, 1, 0, 1], depth: 'x', stencil: 'y'}", 0, 255, 0},
        {"{}", 0, 255, 0},
    };
    for (const auto& c : clears) {
        eval("device.setFrameBuffer(null); device.clear(" + std::string(c.options) + ")");
        uint8_t pixel[4] = {};
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], c.r) << c.options;
        EXPECT_EQ(pixel[1], c.g) << c.options;
        EXPECT_EQ(pixel[2], c.b) << c.options;
    }
    // A color that is not an array is refused with its own message.
    EXPECT_THAT(call("device.clear({color: 'red'})").err, HasSubstr("Invalid clear color flag!\n"));

    eval("device.setUniform('u_flag', true); device.setUniform('u_text', 'x');"
         "device.setUniform('u_ints', new Int32Array([4, 5])); device.setUniform('u_floats', new Float32Array(4));");
    // A boolean uniform is stored as an int and a string is not stored at all. An Int32Array is
    // marked int, and a Float32Array of four is kept as its 16 raw bytes.
    ASSERT_NE(native->getUniformRecord(hashOf("u_flag")), nullptr);
    EXPECT_TRUE(native->getUniformRecord(hashOf("u_flag"))->isInt);
    EXPECT_EQ(native->getUniformRecord(hashOf("u_text")), nullptr);
    EXPECT_TRUE(native->getUniformRecord(hashOf("u_ints"))->isInt);
    EXPECT_FALSE(native->getUniformRecord(hashOf("u_floats"))->isInt);
    EXPECT_EQ(native->getUniformRecord(hashOf("u_floats"))->value.size(), 16u);

    // setTexture puts the texture on unit 3 of the next state. The native object behind `st` is
    // read back as the Texture base class.
    eval("var st = new gfx.Texture2D(); st.init(device, {}); device.setTexture('u_texture', st, 3);");
    EXPECT_EQ(native->getNextState().getTexture(3), nativeOf<keel::renderer::Texture>("st"));
    // Drawing resets the next state, so the texture set on unit 3 does not stay in it.
    eval("device.draw(0, 0)");
}

TEST_F(GfxBindings, VertexFormatsAndBuffers) {
    // The format's size is the sum of the sizes of its three elements, 20 bytes here.
    auto* format = nativeOf<keel::renderer::VertexFormat>(
        "var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2},"
        " {name: 'a_color', type: 5121, num: 4, normalize: true}, {name: 'a_uv0', type: 5126, num: 2}]); fmt");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->getBytes(), 20u);
    EXPECT_TRUE(format->getElement(hashOf("a_uv0"))->normalize);

    // The test replaces the script-side _ctor to observe it. With no arguments, the constructor
    // still calls _ctor, yet it prints an arity error and binds no native format.
    const Call empty = call("var ctorRan = false; gfx.VertexFormatNative.prototype._ctor = function () {"
                            " ctorRan = true; }; var none = new gfx.VertexFormatNative(); ctorRan");
    EXPECT_EQ(empty.result.toStringForce(), "true");
    EXPECT_THAT(empty.err, HasSubstr("wrong number of arguments: 0\n"));
    EXPECT_EQ(nativeOf<keel::renderer::VertexFormat>("none"), nullptr);

    auto* vertices = nativeOf<keel::renderer::VertexBuffer>(
        "var vb = new gfx.VertexBuffer(); vb.init(device, fmt, 35044, null, 4); vb");
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->getBytes(), 80u);
    EXPECT_EQ(vertices->getStoreBytes(), 0u);
    eval("vb.update(0, new Uint8Array(20))");
    // An update at offset 0 with only 20 bytes still gives a store of the full 80 bytes.
    EXPECT_EQ(vertices->getStoreBytes(), 80u);
    // init also mirrors _bytes, _numVertices and _usage onto the script object.
    EXPECT_EQ(eval("vb._bytes + ' ' + vb._numVertices + ' ' + vb._usage").toString(), "80 4 35044");
    // update checks that its data is an object, then a typed array, and that its offset converts
    // to a number. Each failure prints its own message.
    EXPECT_THAT(call("vb.update(0, [1, 2])").err, HasSubstr("arg1 isn't a typed array!"));
    EXPECT_THAT(call("vb.update(0, 5)").err, HasSubstr("arg1 isn't an object!"));
    EXPECT_THAT(call("vb.update('a', new Uint8Array(4))").err, HasSubstr("Convert arg0 offset failed!"));

    // Refusals without a crash: no device, no format, a format of another class.
    eval("var bad = new gfx.VertexBuffer(); bad.init(null, fmt, 35044, new Uint8Array(8), 1);"
         "bad.init(device, null, 35044, new Uint8Array(8), 1);");
    // Neither init with a null device nor init with a null format creates a GL buffer, so the
    // handle stays 0.
    EXPECT_EQ(nativeOf<keel::renderer::VertexBuffer>("bad")->getHandle(), 0u);
    // A VertexBuffer given where the format belongs fails the argument conversion.
    EXPECT_THAT(call("bad.init(device, vb, 35044, null, 1)").err,
                HasSubstr("js_gfx_VertexBuffer_init : Error processing arguments"));
    // Assigning _format on the script side pushes its _nativeObj to the native buffer. The new
    // format's 12 bytes replace the 20 of the old one.
    eval("vb._format = {_nativeObj: new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 3}])}");
    EXPECT_EQ(vertices->getFormat()->getBytes(), 12u);

    auto* indices = nativeOf<keel::renderer::IndexBuffer>(
        "var ib = new gfx.IndexBuffer(); ib.init(device, 5123, 35044, new Uint16Array([0, 1, 2]), 3); ib");
    ASSERT_NE(indices, nullptr);
    // Setting _format on an index buffer changes the native format, yet the bytes per index stay
    // at the 2 set by init.
    eval("ib._format = 5125");
    EXPECT_EQ(indices->getFormat(), GL_UNSIGNED_INT);
    EXPECT_EQ(indices->getBytesPerIndex(), 2u);
    // setCount changes _numIndices only. getBytes stays at 3 indices x 2 bytes = 6.
    eval("ib.setCount(100)");
    EXPECT_EQ(eval("ib.getBytes() + ' ' + ib._numIndices").toString(), "6 100");
    // With a null device, init prints nothing but still creates no GL buffer.
    EXPECT_THAT(call("var nib = new gfx.IndexBuffer(); nib.init(null, 5123, 35044, new Uint16Array(3), 3)").err, "");
    EXPECT_EQ(nativeOf<keel::renderer::IndexBuffer>("nib")->getHandle(), 0u);

    // self() tells buffers apart without giving their address.
    const double self = eval("vb.self()").toNumber();
    // For one buffer, self() returns the same number on each call, and a different buffer gives a
    // different number.
    EXPECT_EQ(eval("vb.self() === vb.self() && vb.self() !== ib.self()").toBoolean(), true);
    EXPECT_NE(static_cast<uintptr_t>(self), reinterpret_cast<uintptr_t>(vertices));
    // A method taken to an object of another class is refused.
    EXPECT_THAT(call("gfx.VertexBuffer.prototype.update.call(ib, 0, new Uint8Array(4))").err,
                HasSubstr("js_gfx_VertexBuffer_update : Invalid Native Object"));
}

TEST_F(GfxBindings, FrameBufferFromOptions) {
    // The options attach an 8 x 8 color texture and a depth render buffer of the same size, and
    // init returns true.
    EXPECT_EQ(eval("var color = new gfx.Texture2D(); color.init(device, {width: 8, height: 8, glFormat: 6408});"
                   "var depth = gfx.RenderBuffer.create(device, 35056, 8, 8);"
                   "var fb = new gfx.FrameBuffer();"
                   "fb.init(device, 8, 8, {colors: [color], depthStencil: depth}) + ' ' +"
                   "fb.getWidth()")
                  .toString(),
              "true 8");
    // The options must be an object, and each entry of colors must convert to a texture, so the
    // device is refused.
    EXPECT_THAT(call("new gfx.FrameBuffer().init(device, 8, 8, 3)").err,
                HasSubstr("options argument isn't an object!"));
    EXPECT_THAT(call("new gfx.FrameBuffer().init(device, 8, 8, {colors: [device]})").err,
                HasSubstr("js_gfx_FrameBuffer_init : Error processing arguments"));
    // With a null device, init returns false to the script.
    EXPECT_EQ(call("new gfx.FrameBuffer().init(null, 8, 8, {})").result.toStringForce(), "false");
    // Drawn into and read back from the script's side.
    eval("device.setFrameBuffer(fb); device.clear({color: [0, 0, 1, 1]});");
    uint8_t pixel[4] = {};
    // Pixel (1, 1) is read from the bound frame buffer, which was just cleared to blue.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    // Unbinding leaves later draws and reads on the default frame buffer.
    eval("device.setFrameBuffer(null)");
}

} // namespace
} // namespace keeltest
