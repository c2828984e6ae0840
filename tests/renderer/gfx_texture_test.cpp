// Textures, render buffers and frame buffers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Texture.h"
#include "support/GLRecorder.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::renderer::FrameBuffer;
using keel::renderer::RenderBuffer;
using keel::renderer::Texture;
using keel::renderer::Texture2D;
using testing::ElementsAre;
using testing::HasSubstr;

class GfxTexture : public GfxTest {
protected:
    // Sets the RGBA format and size; every other option keeps its Options default.
    static Texture::Options rgba(uint16_t width, uint16_t height) {
        Texture::Options options;
        options.glFormat = GL_RGBA;
        options.width = width;
        options.height = height;
        return options;
    }
    // The texture's level 0 as RGBA rows, bottom-up.
    static std::vector<uint8_t> texels(Texture2D* texture) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Level 0 is read through a temporary frame buffer, since GL ES cannot read a texture
        // directly.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getHandle(), 0);
        std::vector<uint8_t> out(static_cast<size_t>(texture->getWidth()) * texture->getHeight() * 4);
        // Alignment 1 packs the rows tightly, so the result is exactly width × height × 4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, texture->getWidth(), texture->getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glDeleteFramebuffers(1, &fbo);
        return out;
    }
    // Records only the GL calls made by init.
    std::vector<std::string> recordInit(Texture2D* texture, Texture::Options options) {
        GLRecorder::start();
        texture->init(device(), options);
        return GLRecorder::stop();
    }
};

// Neither 100 nor 60 is a power of two, so REPEAT wraps are replaced by CLAMP_TO_EDGE and a
// warning is logged.
TEST_F(GfxTexture, NonPowerOfTwoTexturesClampTheirWraps) {
    auto* texture = keep(new Texture2D());
    Texture::Options options = rgba(100, 60);
    options.wrapS = options.wrapT = GL_REPEAT;
    const std::string log = captureStdout([&] { texture->init(device(), options); });
    EXPECT_THAT(log, HasSubstr("W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures"));
    EXPECT_EQ(texture->getWrapS(), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getWrapT(), GL_CLAMP_TO_EDGE);
}

// With no images, genMipmaps leads to glGenerateMipmap. When levels are given, nothing is
// generated, and two levels for 256 × 256 never reach 1 × 1 (that takes 9 levels), so the chain is
// reported invalid.
TEST_F(GfxTexture, MipmapsAreGeneratedOrGivenAndNoLevelIsEmpty) {
    Texture::Options generated = rgba(256, 256);
    generated.genMipmaps = true;
    EXPECT_TRUE(GLRecorder::contains(recordInit(keep(new Texture2D()), generated), "glGenerateMipmap"));

    Texture::Options twoLevels = rgba(256, 256);
    twoLevels.genMipmaps = true;
    twoLevels.images = {{}, {}};
    std::vector<std::string> calls;
    const std::string log = captureStdout([&] { calls = recordInit(keep(new Texture2D()), twoLevels); });
    EXPECT_FALSE(GLRecorder::contains(calls, "glGenerateMipmap"));
    EXPECT_THAT(log, HasSubstr("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap."));

    // A 64 x 32 chain of 7 levels: the last ones stay 1 pixel high.
    Texture::Options chain = rgba(64, 32);
    // Each level halves both sides but stops at 1: 64×32, 32×16 and so on down to 2×1 and then
    // 1×1. Empty images are uploaded with a null pointer, the trailing 0.
    chain.images.resize(7);
    EXPECT_THAT(GLRecorder::only(recordInit(keep(new Texture2D()), chain), "glTexImage2D"),
                ElementsAre("glTexImage2D(3553, 0, 6408, 64, 32, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 1, 6408, 32, 16, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 2, 6408, 16, 8, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 3, 6408, 8, 4, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 4, 6408, 4, 2, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 5, 6408, 2, 1, 0, 6408, 5121, 0)",
                            "glTexImage2D(3553, 6, 6408, 1, 1, 0, 6408, 5121, 0)"));
}

// Filter 0 or 1 means nearest or linear, and mip -1, 0 or 1 means none, nearest or linear. An
// unknown filter gives GL_LINEAR without mips and GL_LINEAR_MIPMAP_LINEAR with any mip, as -1 with
// 0 shows. An unknown mip filter also gives GL_LINEAR_MIPMAP_LINEAR.
TEST_F(GfxTexture, FilterTable) {
    const struct {
        int8_t filter;
        int8_t mip;
        GLenum expected;
    } cases[] = {
        {0, -1, GL_NEAREST}, {0, 0, GL_NEAREST_MIPMAP_NEAREST}, {0, 1, GL_NEAREST_MIPMAP_LINEAR},
        {1, -1, GL_LINEAR},  {1, 0, GL_LINEAR_MIPMAP_NEAREST},  {1, 1, GL_LINEAR_MIPMAP_LINEAR},
        {5, -1, GL_LINEAR},  {-1, 0, GL_LINEAR_MIPMAP_LINEAR},  {1, 7, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& c : cases) {
        GLenum filter = 0;
        // The warnings are discarded here and checked separately below.
        captureStdout([&] { filter = Texture::glFilter(c.filter, c.mip); });
        EXPECT_EQ(filter, c.expected) << int(c.filter) << " " << int(c.mip);
    }
    EXPECT_THAT(captureStdout([] { Texture::glFilter(5, 0); }), HasSubstr("W/renderer (106): Unknown filter: 5"));
    EXPECT_THAT(captureStdout([] { Texture::glFilter(1, 7); }), HasSubstr("W/renderer (112): Unknown mipFilter: 7"));
}

// A 2 × 2 RGBA image needs 2 × 2 × 4 = 16 bytes. Fifteen bytes are refused before any upload, both
// at init and in a sub-image update.
TEST_F(GfxTexture, ShortPixelDataIsRefused) {
    const uint8_t fifteen[15] = {};
    Texture::Options options = rgba(2, 2);
    options.images = {{fifteen, sizeof(fifteen)}};
    std::vector<std::string> calls;
    const std::string log = captureStdout([&] { calls = recordInit(keep(new Texture2D()), options); });
    EXPECT_FALSE(GLRecorder::contains(calls, "glTexImage2D"));
    EXPECT_THAT(log, HasSubstr("texture data of 15 bytes refused"));

    auto* texture = keep(new Texture2D());
    ASSERT_TRUE(texture->init(device(), rgba(4, 4)));
    Texture::SubImageOption sub;
    sub.width = sub.height = 2;
    sub.imageData = fifteen;
    sub.imageDataLength = sizeof(fifteen);
    GLRecorder::start();
    captureStdout([&] { texture->updateSubImage(sub); });
    EXPECT_FALSE(GLRecorder::contains(GLRecorder::stop(), "glTexSubImage2D"));
}

// flipY swaps the two rows, and premultiplying turns white at alpha 128 into 255 × 128 / 255 =
// 128. The caller's vector stays unchanged, so both steps run on a copy.
TEST_F(GfxTexture, FlipAndPremultiplyUploadACopy) {
    // 1 x 2: a red row over a half-transparent white row.
    const std::vector<uint8_t> original = {255, 0, 0, 255, 255, 255, 255, 128};
    std::vector<uint8_t> pixels = original;
    Texture::Options options = rgba(1, 2);
    options.images = {{pixels.data(), pixels.size()}};
    options.flipY = true;
    options.premultiplyAlpha = true;
    auto* texture = keep(new Texture2D());
    ASSERT_TRUE(texture->init(device(), options));
    EXPECT_EQ(pixels, original) << "the caller's bytes stay as they were";
    // texels reads bottom-up, so the first row read is the first row uploaded, which after the
    // flip is the premultiplied white row.
    EXPECT_EQ(texels(texture), (std::vector<uint8_t>{128, 128, 128, 128, 255, 0, 0, 255}));
}

// flipY is ignored for compressed data, because the recorded upload passes the caller's own
// pointer and 8 bytes, not a changed copy.
TEST_F(GfxTexture, CompressedUploadsAreNeverFlipped) {
    // One 4 x 4 ETC2 RGB block.
    const uint8_t block[8] = {0xF8, 0, 0, 0x02, 0, 0, 0, 0};
    Texture::Options options = rgba(4, 4);
    options.compressed = true;
    options.glInternalFormat = options.glFormat = GL_COMPRESSED_RGB8_ETC2;
    options.flipY = true;
    options.images = {{block, sizeof(block)}};
    const std::vector<std::string> calls = recordInit(keep(new Texture2D()), options);
    EXPECT_THAT(GLRecorder::only(calls, "glCompressedTexImage2D"),
                ElementsAre("glCompressedTexImage2D(3553, 0, 37492, 4, 4, 0, 8, " +
                            std::to_string(reinterpret_cast<uintptr_t>(block)) + ")"));
    // Compressed data without bytes is refused, not read.
    options.images = {{}};
    EXPECT_FALSE(GLRecorder::contains(recordInit(keep(new Texture2D()), options), "glCompressedTexImage2D"));
}

// Default options give a 4 × 4 image, and 4 × 4 × 3 = 48 bytes of RGB data. The upload sends RGB
// (6407) as both the internal format and the format, so GL accepts the pair and glGetError stays
// clean. The log still names both formats.
TEST_F(GfxTexture, AnInternalFormatThatCannotTakeTheDataFollowsTheFormat) {
    Texture::Options options; // GL_RGBA inside, GL_RGB data: refused by GL ES as it is
    const uint8_t rgb[4 * 4 * 3] = {};
    options.images = {{rgb, sizeof(rgb)}};
    std::vector<std::string> calls;
    const std::string log = captureStdout([&] { calls = recordInit(keep(new Texture2D()), options); });
    EXPECT_THAT(GLRecorder::only(calls, "glTexImage2D"),
                ElementsAre(HasSubstr("(3553, 0, 6407, 4, 4, 0, 6407, 5121, ")));
    EXPECT_THAT(log, HasSubstr("internal format 0x1908 does not match format 0x1907"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The draw leaves unit 0 holding the drawn texture, and the caller then makes unit 3 active.
// Creating another texture must still end with unit 0 active and the drawn texture bound there.
TEST_F(GfxTexture, UploadsLeaveUnitZeroWithTheDrawStateTexture) {
    auto* drawn = keep(new Texture2D());
    ASSERT_TRUE(drawn->init(device(), rgba(4, 4)));
    device()->setTexture(hashOf("u_texture"), drawn, 0);
    device()->setVertexBuffer(0, makeFullQuad());
    device()->setProgram(makeProgram(kPositionUvVertexShader, kTextureFragmentShader));
    device()->draw(0, 6);
    glActiveTexture(GL_TEXTURE3);
    auto* other = keep(new Texture2D());
    ASSERT_TRUE(other->init(device(), rgba(8, 8)));
    GLint active = 0;
    GLint bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), drawn->getHandle());
}

// RenderBuffer::create restores the caller's render buffer binding and fails without a device. The
// frame buffer takes one reference to each attachment, and destroy releases both and clears its
// handle.
TEST_F(GfxTexture, RenderAndFrameBuffers) {
    GLuint previous = 0;
    glGenRenderbuffers(1, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, previous);
    RenderBuffer* depth = RenderBuffer::create(device(), GL_DEPTH_COMPONENT16, 8, 8);
    ASSERT_NE(depth, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), previous);
    EXPECT_EQ(RenderBuffer::create(nullptr, GL_DEPTH_COMPONENT16, 8, 8), nullptr);

    auto* color = keep(new Texture2D());
    ASSERT_TRUE(color->init(device(), rgba(8, 8)));
    auto* frameBuffer = keep(new FrameBuffer());
    ASSERT_TRUE(frameBuffer->init(device(), 8, 8));
    frameBuffer->setColorBuffers({color});
    frameBuffer->setDepthBuffer(depth);
    EXPECT_EQ(color->getReferenceCount(), 2);
    EXPECT_EQ(depth->getReferenceCount(), 2); // the autorelease pool's and the frame buffer's
    frameBuffer->destroy();
    EXPECT_EQ(color->getReferenceCount(), 1);
    EXPECT_EQ(depth->getReferenceCount(), 1);
    EXPECT_EQ(frameBuffer->getHandle(), 0u);
    // Releases what the current autorelease pool holds, such as the depth buffer's remaining
    // reference, before the test's own render buffer is deleted.
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    glDeleteRenderbuffers(1, &previous);
}

} // namespace
} // namespace keeltest
