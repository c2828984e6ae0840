/*
 * Fixture helpers for GL tests. SetUp opens the headless view and makes the (x, y, u, v) vertex
 * format, and the make functions create GL objects and keep them in a list. TearDown destroys the
 * device, releases that list and resets the pixel-store flags, so no test leaves state for the
 * next.
 */
#include "GfxTest.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "renderer/gfx/GLStateCache.h"

namespace keeltest {

const char* const kPositionUvVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
varying vec2 v_uv;
void main() {
    v_uv = a_uv0;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* const kColorFragmentShader = R"(
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

const char* const kTextureFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv);
}
)";

void GfxTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openHeadlessView(_view, kSize));
    ASSERT_NE(device(), nullptr);
    // Two attributes of two floats each, so each vertex takes four floats, or 16 bytes.
    _positionUv = keep(
        new keel::renderer::VertexFormat({{"a_position", 2, GL_FLOAT, false}, {"a_uv0", 2, GL_FLOAT, false}}));
}

void GfxTest::TearDown() {
    keel::renderer::DeviceGraphics::destroy();
    for (keel::Ref* object : _kept) {
        object->release();
    }
    _kept.clear();
    // Objects autoreleased during the test are freed here, before the next test starts.
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    // The flip and premultiply flags go back to 0, so a test that set them leaves the next one
    // unchanged.
    keel::glcache::pixelStorei(keel::glcache::UNPACK_FLIP_Y_WEBGL, 0);
    keel::glcache::pixelStorei(keel::glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
    _view.reset();
}

keel::renderer::Program* GfxTest::makeProgram(const char* vertexShader, const char* fragmentShader) {
    auto* program = keep(new keel::renderer::Program());
    program->init(device(), vertexShader, fragmentShader);
    program->link();
    // EXPECT rather than ASSERT: a failed link is reported, and the program is still returned.
    EXPECT_TRUE(program->isLinked());
    return program;
}

keel::renderer::VertexBuffer* GfxTest::makeVertices(const std::vector<float>& xyuv) {
    auto* buffer = keep(new keel::renderer::VertexBuffer());
    // The vertex count is the float count divided by 4, one (x, y, u, v) per vertex.
    buffer->init(device(), _positionUv, GL_STATIC_DRAW, xyuv.data(), xyuv.size() * sizeof(float),
                 static_cast<uint32_t>(xyuv.size() / 4));
    return buffer;
}

keel::renderer::VertexBuffer* GfxTest::makeFullQuad() {
    // Six vertices in 24 floats, with uvs running from 0 to 1 as the positions run from -1 to 1.
    return makeVertices({-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1});
}

Pixel GfxTest::readPixel(int x, int y) {
    Pixel pixel{};
    // Pack alignment 1 keeps the single-pixel read to exactly the four bytes of pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

} // namespace keeltest
