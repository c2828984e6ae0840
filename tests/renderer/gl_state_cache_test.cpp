/*
 * Checks the glcache layer in front of GL. It skips a repeated GL_ARRAY_BUFFER bind until the
 * buffer is deleted or the cache is reset, and sends binds on other targets every time. It tracks
 * enabled vertex attributes and their summed byte size, and keeps the WebGL unpack flags itself
 * instead of passing them to GL. It also flips and premultiplies pixel data on the CPU. Each test
 * gets a fresh 16x16 headless view, and SetUp resets the cache so its remembered state starts
 * empty for that context.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/linux/KLEAGLView.h"
#include "renderer/gfx/GLStateCache.h"

namespace {

namespace glcache = keel::glcache;

// A headless GL context to run the cache against.
class GLStateCache : public testing::Test {
protected:
    void SetUp() override {
        view.reset(KLEAGLView::viewWithFrame(16, 16, KLEAGLView::ColorFormat::RGBA8, 0, false, nullptr, false, 0, 1));
        ASSERT_TRUE(view->getFailure().empty()) << view->getFailure();
        // Without this reset, a binding remembered from an earlier test could make a first bind in
        // the new context be skipped.
        glcache::reset();
    }
    void TearDown() override {
        glcache::pixelStorei(glcache::UNPACK_FLIP_Y_WEBGL, 0);
        glcache::pixelStorei(glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
    }
    // Asks GL directly, past the cache, so tests see the real binding; the -1 start shows up if
    // the query writes nothing.
    static GLint boundArrayBuffer() {
        GLint buffer = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        return buffer;
    }

    std::unique_ptr<KLEAGLView> view;
};

TEST_F(GLStateCache, RepeatedBindsSkipGLUntilDeleted) {
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glcache::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    EXPECT_EQ(boundArrayBuffer(), static_cast<GLint>(buffers[0]));
    // Behind the cache's back: a repeated bind through the cache is skipped.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glcache::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Still 0 because the cache remembered buffers[0] and never called glBindBuffer.
    EXPECT_EQ(boundArrayBuffer(), 0);

    // Deleting through the cache makes it forget the binding, so the next bind reaches GL even if
    // the new name equals the old one.
    glcache::deleteBuffers(1, buffers);
    glGenBuffers(1, buffers);
    glcache::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    EXPECT_EQ(boundArrayBuffer(), static_cast<GLint>(buffers[0]));

    // After a reset every bind reaches GL again.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glcache::reset();
    glcache::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    EXPECT_EQ(boundArrayBuffer(), static_cast<GLint>(buffers[0]));
    glDeleteBuffers(2, buffers);
}

TEST_F(GLStateCache, OtherTargetsAlwaysReachGL) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glcache::bindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // The bind reaches GL despite the external unbind, so this target is not skipped like
    // GL_ARRAY_BUFFER.
    glcache::bindBuffer(GL_UNIFORM_BUFFER, buffer);
    GLint bound = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(buffer));
    glDeleteBuffers(1, &buffer);
}

TEST_F(GLStateCache, AttributesAndBoundVertexSize) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glcache::bindBuffer(GL_ARRAY_BUFFER, buffer);
    glcache::enableVertexAttribArray(0);
    glcache::enableVertexAttribArray(1);
    glcache::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
    glcache::vertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void*>(8));
    // The size is the sum over enabled attributes, not the stride: 2 floats (8 bytes) plus 4
    // unsigned bytes (4 bytes) is 12, and disabling attribute 1 leaves 8.
    EXPECT_EQ(glcache::getBoundVertexSize(), 12);
    glcache::disableVertexAttribArray(1);
    EXPECT_EQ(glcache::getBoundVertexSize(), 8);
    GLint enabled = 1;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);

    // Locations past 15 are dropped without a GL call (GL would accept them here).
    glcache::enableVertexAttribArray(16);
    glcache::vertexAttribPointer(16, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    // No GL error because location 16 never reached GL, and the bound size is unchanged at 8.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(glcache::getBoundVertexSize(), 8);
    glDeleteBuffers(1, &buffer);
}

TEST_F(GLStateCache, WebGLFlagsAreStoredNotSentToGL) {
    // Any nonzero value turns a flag on; 2 reads back as true.
    glcache::pixelStorei(glcache::UNPACK_FLIP_Y_WEBGL, 2);
    glcache::pixelStorei(glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    glcache::pixelStorei(glcache::UNPACK_COLORSPACE_CONVERSION_WEBGL, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glcache::getUnpackFlipY());
    EXPECT_TRUE(glcache::getUnpackPremultiplyAlpha());
    glcache::reset();
    EXPECT_FALSE(glcache::getUnpackFlipY());

    // Ordinary pixel-store names are passed on to GL.
    glcache::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
}

TEST_F(GLStateCache, FlipKeepsTheMiddleRowAndStaysInBounds) {
    glcache::pixelStorei(glcache::UNPACK_FLIP_Y_WEBGL, 1);
    std::vector<uint8_t> rows = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    // One pixel wide, three rows high: the rows are swapped end for end, and the odd middle row
    // stays put.
    glcache::applyUnpackFlags(GL_RGB, 1, 3, rows.size(), rows.data());
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1}));

    std::vector<uint8_t> single = {9, 8, 7, 6};
    glcache::applyUnpackFlags(GL_RGBA, 1, 1, single.size(), single.data());
    EXPECT_EQ(single, (std::vector<uint8_t>{9, 8, 7, 6}));

    // Packed 16-bit data is shorter than one byte per component: untouched.
    std::vector<uint8_t> packed = {1, 2, 3, 4};
    // Two rows of one RGBA pixel would need 8 bytes at one byte per component, but only 4 are
    // given, so nothing is swapped and nothing is read past the end.
    glcache::applyUnpackFlags(GL_RGBA, 1, 2, packed.size(), packed.data());
    EXPECT_EQ(packed, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(GLStateCache, PremultiplyTable) {
    const struct {
        std::vector<uint8_t> in;
        GLenum format;
        std::vector<uint8_t> out;
    } cases[] = {
        {{255, 128, 0, 128}, GL_RGBA, {128, 65, 0, 128}},
        {{10, 20, 30, 255}, GL_RGBA, {10, 20, 30, 255}},
        {{10, 20, 30, 0}, GL_RGBA, {0, 0, 0, 0}},
        {{200, 128}, GL_LUMINANCE_ALPHA, {101, 128}},
        {{10, 20, 30}, GL_RGB, {10, 20, 30}},
    };
    // Each colour is scaled by alpha/255 and rounded up: 128*128/255 = 64.25 gives 65, and
    // 200*128/255 ≈ 100.4 gives 101. Alpha 255 leaves colours as they are, alpha 0 zeroes them,
    // and RGB has no alpha, so it is untouched.
    glcache::pixelStorei(glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels = c.in;
        glcache::applyUnpackFlags(c.format, 1, 1, pixels.size(), pixels.data());
        EXPECT_EQ(pixels, c.out);
    }
}

} // namespace
