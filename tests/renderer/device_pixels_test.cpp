// Pixels the device draws on the real context: clears, a coloured and a
// textured quad, culling, a render target read back, a draw after GL was
// changed behind the device's back (by the scripts or by another device),
// and the view's own frame buffer as the default target.

#include <gtest/gtest.h>

#include <cstdlib>

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Texture.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::renderer::DeviceGraphics;
using keel::renderer::FrameBuffer;
using keel::renderer::Program;
using keel::renderer::Texture;
using keel::renderer::Texture2D;

// Fixture helpers: drawQuad binds the viewport, vertex buffer and program in that order and then
// draws, and drawColor sets u_color before it makes and draws the colour program.
class DevicePixels : public GfxTest {
protected:
    // The viewport always covers the whole kSize square. The default count of 6 draws both
    // triangles of a full quad, and a caller passes 3 to draw only the first triangle of its
    // buffer.
    void drawQuad(Program* program, keel::renderer::VertexBuffer* vertices, int32_t count = 6) {
        device()->setViewport(0, 0, kSize, kSize);
        device()->setVertexBuffer(0, vertices);
        device()->setProgram(program);
        device()->draw(0, count);
    }
    void drawColor(float r, float g, float b) {
        // The uniform is set before the program it feeds is even made, so the device has to keep
        // the value and apply it at the draw.
        device()->setUniformVec4(hashOf("u_color"), r, g, b, 1);
        drawQuad(makeProgram(kPositionUvVertexShader, kColorFragmentShader), makeFullQuad());
    }
};

TEST_F(DevicePixels, ClearColours) {
    // Each pass clears colour, depth and stencil to one primary. The expected byte is the channel
    // times 255, truncated, so 1 gives 255 and 0 gives 0.
    const float colors[][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const auto& color : colors) {
        device()->clear(DeviceGraphics::kClearColor | DeviceGraphics::kClearDepth | DeviceGraphics::kClearStencil,
                        color, 1, 0);
        const Pixel expected{static_cast<uint8_t>(color[0] * 255), static_cast<uint8_t>(color[1] * 255),
                             static_cast<uint8_t>(color[2] * 255), 255};
        // A pixel near the origin and the far corner both have to match, so the clear must cover
        // the whole target.
        EXPECT_EQ(readPixel(3, 5), expected);
        EXPECT_EQ(readPixel(kSize - 1, kSize - 1), expected);
    }
}

TEST_F(DevicePixels, AColouredQuadAndBackFacesCulled) {
    const float black[4] = {0, 0, 0, 1};
    device()->clear(DeviceGraphics::kClearColor, black, 1, 0);
    // A yellow full quad over black, so the centre pixel must read 255, 255, 0.
    drawColor(1, 1, 0);
    EXPECT_EQ(readPixel(16, 16), (Pixel{255, 255, 0, 255}));

    // The same triangle wound clockwise is a back face: culled by default.
    device()->clear(DeviceGraphics::kClearColor, black, 1, 0);
    device()->setUniformVec4(hashOf("u_color"), 1, 1, 1, 1);
    Program* program = makeProgram(kPositionUvVertexShader, kColorFragmentShader);
    // The vertices are interleaved as x, y, u, v: (-1,-1), (-1,1), (1,1). Taken in that order they
    // wind clockwise, and only these 3 vertices are drawn.
    drawQuad(program, makeVertices({-1, -1, 0, 0, -1, 1, 0, 1, 1, 1, 1, 1}), 3);
    // A pixel the triangle would cover stays at the clear colour, so the triangle was culled
    // rather than drawn.
    EXPECT_EQ(readPixel(4, 20), (Pixel{0, 0, 0, 255}));
}

TEST_F(DevicePixels, ATexturedQuadSamplesItsTexels) {
    // 2 x 2: red, green in the first row, blue, white in the second.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Both formats are GL_RGBA, so the 16 bytes are 4 per texel for the 2 by 2 image.
    Texture::Options options;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.width = 2;
    options.height = 2;
    // The expected colours below are exact, so the filtering must not mix neighbouring texels at
    // the pixels read.
    options.minFilter = options.magFilter = 0;
    options.images.push_back({texels, sizeof(texels)});
    auto* texture = keep(new Texture2D());
    ASSERT_TRUE(texture->init(device(), options));
    // Bound to unit 0 under the u_texture hash before the program exists, just as u_color is set
    // before its program.
    device()->setTexture(hashOf("u_texture"), texture, 0);
    drawQuad(makeProgram(kPositionUvVertexShader, kTextureFragmentShader), makeFullQuad());
    // One pixel in each quadrant of the target, and each must be exactly one texel's colour.
    EXPECT_EQ(readPixel(4, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(28, 4), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(4, 28), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(readPixel(28, 28), (Pixel{255, 255, 255, 255}));
}

TEST_F(DevicePixels, ARenderTargetReadBack) {
    Texture::Options options;
    // No image is given, so the 8 by 8 colour texture is allocated empty and holds only what the
    // device draws into it.
    options.glFormat = GL_RGBA;
    options.width = 8;
    options.height = 8;
    auto* color = keep(new Texture2D());
    ASSERT_TRUE(color->init(device(), options));
    auto* frameBuffer = keep(new FrameBuffer());
    ASSERT_TRUE(frameBuffer->init(device(), 8, 8));
    frameBuffer->setColorBuffers({color});
    frameBuffer->setDepthStencilBuffer(
        keel::renderer::RenderBuffer::create(device(), GL_DEPTH24_STENCIL8, 8, 8));
    device()->setFrameBuffer(frameBuffer);
    // setFrameBuffer has to bind the target in GL straight away, or this status query would look
    // at some other frame buffer.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint stencilBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    EXPECT_EQ(stencilBits, 8) << "the depth-stencil target is attached";

    const float cyan[4] = {0, 1, 1, 1};
    device()->clear(DeviceGraphics::kClearColor, cyan, 1, 0);
    device()->setUniformVec4(hashOf("u_color"), 1, 0, 1, 1);
    // The viewport matches the 8 by 8 target, not kSize.
    device()->setViewport(0, 0, 8, 8);
    // The triangle (-1,-1), (0,-1), (0,0) winds counter-clockwise, so it is a front face and is
    // not culled. It covers only the corner near the origin, so pixel (7,7) keeps the cyan clear.
    device()->setVertexBuffer(0, makeVertices({-1, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}));
    device()->setProgram(makeProgram(kPositionUvVertexShader, kColorFragmentShader));
    device()->draw(0, 3);
    EXPECT_EQ(readPixel(0, 0), (Pixel{255, 0, 255, 255}));
    EXPECT_EQ(readPixel(7, 7), (Pixel{0, 255, 255, 255}));

    // Setting no frame buffer must go back to the view's own frame buffer, not to frame buffer 0.
    device()->setFrameBuffer(nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), _view->getDefaultFramebuffer());
}

TEST_F(DevicePixels, ADrawAfterOutsideChangesOfTheContext) {
    const float black[4] = {0, 0, 0, 1};
    device()->clear(DeviceGraphics::kClearColor, black, 1, 0);
    // A first draw fills the device's cache of GL state before that state is changed underneath
    // it.
    drawColor(1, 0, 0);
    // What a script's `__gl` calls could leave behind.
    GLuint stray = 0;
    glGenFramebuffers(1, &stray);
    glBindFramebuffer(GL_FRAMEBUFFER, stray);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glUseProgram(0);
    glDisableVertexAttribArray(0);
    // Marks the device's cached state as not matching GL. Every change above would stop (20,20)
    // from reading green if the next draw skipped state the device believes is already set.
    DeviceGraphics::markStateStale();

    device()->setUniformVec4(hashOf("u_color"), 0, 1, 0, 1);
    drawQuad(makeProgram(kPositionUvVertexShader, kColorFragmentShader), makeFullQuad());
    // Reading from the view explicitly means that green proves the draw reached the view, not the
    // stray frame buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, _view->getDefaultFramebuffer());
    EXPECT_EQ(readPixel(20, 20), (Pixel{0, 255, 0, 255}));
    // Deleted only after the read, so the binding above and the draw never refer to a deleted
    // name.
    glDeleteFramebuffers(1, &stray);
}

TEST_F(DevicePixels, ADeviceGivenUpButStillHeldSendsItsWholeStateAfterOthersTouchedGL) {
    // A renderer keeps the device it was made with; the game gives the
    // device up and asks for a new one.
    DeviceGraphics* old = device();
    // The extra reference keeps the old device alive through destroy() below, and the release at
    // the end balances it.
    old->retain();
    Program* program = makeProgram(kPositionUvVertexShader, kTextureFragmentShader);
    keel::renderer::VertexBuffer* quad = makeFullQuad();
    const uint8_t halfWhite[] = {255, 255, 255, 128};
    Texture::Options options;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.width = 1;
    options.height = 1;
    options.images.push_back({halfWhite, sizeof(halfWhite)});
    auto* texture = keep(new Texture2D());
    ASSERT_TRUE(texture->init(old, options));
    // Each upload goes through the old device and changes the GL texture binding between two
    // draws.
    const auto uploadAnotherTexture = [&] { ASSERT_TRUE(keep(new Texture2D())->init(old, options)); };
    // Half-transparent white over red, every time.
    const auto drawWithTheOldDevice = [&] {
        const float red[4] = {1, 0, 0, 1};
        old->clear(DeviceGraphics::kClearColor, red, 1, 0);
        old->setViewport(0, 0, kSize, kSize);
        old->enableBlend();
        old->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        old->setTexture(hashOf("u_texture"), texture, 0);
        old->setVertexBuffer(0, quad);
        old->setProgram(program);
        old->draw(0, 6);
        const Pixel pixel = readPixel(16, 16);
        // Source-alpha blending of the half-transparent texel over red: red is 255·0.5 + 255·0.5 =
        // 255, and green and blue are 255·128/255 = 128. The ±2 tolerance covers rounding.
        return pixel[0] == 255 && std::abs(pixel[1] - 128) <= 2 && std::abs(pixel[2] - 128) <= 2;
    };
    EXPECT_TRUE(drawWithTheOldDevice()) << "the first draw";

    // Drops the current device. The old one survives through its retain, and the next getInstance
    // builds a new device.
    DeviceGraphics::destroy();
    // No device: the upload leaves texture 0 bound.
    uploadAnotherTexture();
    EXPECT_TRUE(drawWithTheOldDevice()) << "after an upload without a device";

    // The new device's start turns blending off.
    DeviceGraphics* fresh = DeviceGraphics::getInstance();
    // The checks below only mean anything if the old and new devices are distinct objects.
    ASSERT_NE(fresh, old);
    EXPECT_TRUE(drawWithTheOldDevice()) << "after a new device started";

    // An upload puts back the new device's texture binding, not the old one's.
    uploadAnotherTexture();
    EXPECT_TRUE(drawWithTheOldDevice()) << "after an upload restored for the new device";
    // After GL was changed by the old device's draws, the new device must regard its cached state
    // as stale.
    EXPECT_TRUE(fresh->isStateStale());
    old->release();
}

TEST_F(DevicePixels, TheViewsOwnFrameBufferIsTheDefaultWhateverIsBoundAtTheStart) {
    const GLuint view = _view->getDefaultFramebuffer();
    // The device takes its default frame buffer from this source instead of from whatever happens
    // to be bound when it starts.
    DeviceGraphics::setViewFrameBufferSource([view] { return view; });
    // The destructor clears the source on every way out, including an ASSERT's early return, so
    // later tests start without it.
    struct ForgetSource {
        ~ForgetSource() { DeviceGraphics::setViewFrameBufferSource(nullptr); }
    } forget;
    // A script's complete frame buffer is bound when the device is first asked for.
    Texture::Options options;
    options.glFormat = GL_RGBA;
    options.width = 8;
    options.height = 8;
    auto* color = keep(new Texture2D());
    ASSERT_TRUE(color->init(device(), options));
    GLuint stray = 0;
    glGenFramebuffers(1, &stray);
    glBindFramebuffer(GL_FRAMEBUFFER, stray);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->getHandle(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The next device() call builds a device while the script's frame buffer is bound, and the
    // check shows it still takes the view's handle.
    DeviceGraphics::destroy();
    EXPECT_EQ(device()->getDefaultFrameBuffer(), view);

    // Its first draw, with nothing marked stale, lands in the view.
    drawColor(0, 0, 1);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The draw left the view bound, not the script's frame buffer.
    EXPECT_EQ(static_cast<GLuint>(bound), view);
    EXPECT_EQ(readPixel(16, 16), (Pixel{0, 0, 255, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, stray);
    // The script's texture was allocated with no image and never drawn into, so it reads as all
    // zero.
    EXPECT_EQ(readPixel(4, 4), (Pixel{0, 0, 0, 0})) << "the script's frame buffer got none of it";
    // Rebinds the view before deleting the stray frame buffer, so the test does not end with a
    // deleted name bound.
    glBindFramebuffer(GL_FRAMEBUFFER, view);
    glDeleteFramebuffers(1, &stray);
}

} // namespace
} // namespace keeltest
