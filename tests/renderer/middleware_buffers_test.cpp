// The middleware mesh buffers on the real device, and the middleware texture
// record.

#include <gtest/gtest.h>

#include <vector>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/Texture.h"
#include "support/GLRecorder.h"
#include "support/GfxTest.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::middleware::MeshBuffer;

class MiddlewareBuffers : public GfxTest {};

// Appends `vertices` vertices and their index bytes the way producers do.
bool append(MeshBuffer& mesh, size_t vertices, size_t indexBytes) {
    // The stride is 20 bytes per vertex, so 65,000 vertices ask for 1,300,000 bytes. The result of
    // this check is what `append` returns, and the test expects true only on the call that moves
    // writing onto a second pair.
    const bool full = mesh.getVB().checkSpace(vertices * 20, true);
    // Only write positions advance; no vertex data is written, so the test sees sizes and offsets
    // rather than contents.
    mesh.getVB().move(vertices * 20);
    mesh.getIB().checkSpace(indexBytes, true);
    mesh.getIB().move(indexBytes);
    return full;
}

TEST_F(MiddlewareBuffers, PairsSwitchAtTheVertexLimitAndAreReused) {
    MeshBuffer mesh(5, 384, 128);
    // A non-zero handle shows that format 5 gets a created vertex buffer, unlike format 7 below.
    ASSERT_NE(mesh.getVertexBuffer()->getHandle(), 0u);

    EXPECT_FALSE(append(mesh, 65000, 600));
    // Vertex 65,536 of the pair: everything before goes up, the rest starts
    // at 0 of a second pair.
    EXPECT_TRUE(append(mesh, 600, 12));
    // 65,000 + 600 vertices pass the 65,535 a pair can index with 16 bits, so writing now goes to
    // pair 1 and starts again at 0.
    EXPECT_EQ(mesh.getBufferPos(), 1u);
    EXPECT_EQ(mesh.getPairCount(), 2u);
    EXPECT_EQ(mesh.getVB().getCurPos(), 600u * 20);
    GLRecorder::start();
    mesh.uploadIB();
    mesh.uploadVB();
    // Only the current pair's data is uploaded here: 12 index bytes and 600 × 20 = 12,000 vertex
    // bytes. The first pair's data went up at the switch.
    const std::vector<std::string> uploads = GLRecorder::only(GLRecorder::stop(), "glBufferSubData");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find(", 12, "), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[1].find(", 12000, "), std::string::npos) << uploads[1];

    // A reset moves writing back to pair 0. That pair keeps the sizes it grew to: 65,000 × 20
    // vertex bytes and 600 index bytes.
    mesh.reset();
    EXPECT_EQ(mesh.getBufferPos(), 0u);
    EXPECT_EQ(mesh.getVertexBuffer()->getBytes(), 65000u * 20);
    EXPECT_EQ(mesh.getIndexBuffer()->getBytes(), 600u);

    // The next busy frame reuses the second pair.
    append(mesh, 65000, 6);
    append(mesh, 600, 6);
    // The second busy frame crosses the limit again and reuses pair 1 instead of adding a third.
    EXPECT_EQ(mesh.getPairCount(), 2u);
}

TEST_F(MiddlewareBuffers, EmptyBuffersUploadNothing) {
    MeshBuffer mesh(6);
    GLRecorder::start();
    mesh.uploadIB();
    mesh.uploadVB();
    const std::vector<std::string> calls = GLRecorder::stop();
    EXPECT_FALSE(GLRecorder::contains(calls, "glBufferSubData"));
    EXPECT_FALSE(GLRecorder::contains(calls, "glBufferData"));

    // A format without a shared vertex format keeps its buffers uninitialised.
    MeshBuffer unknown(7);
    EXPECT_EQ(unknown.getVertexBuffer()->getHandle(), 0u);
    // These calls only need to return; there is no created buffer to write to.
    append(unknown, 4, 12);
    unknown.uploadVB();
}

class MiddlewareTexture : public RendererTest {};

TEST_F(MiddlewareTexture, KeepsOneReferenceAndForwardsParameters) {
    keel::renderer::Texture2D* native = makeTexture(1, 1, {0, 0, 0, 255});
    auto* texture = new keel::middleware::Texture2D();
    texture->setNativeTexture(native);
    texture->setNativeTexture(native);
    // Setting the same texture twice adds one reference, not two, so the count is 2 rather than 3.
    EXPECT_EQ(native->getReferenceCount(), 2);
    texture->setNativeTexture(nullptr);
    EXPECT_EQ(native->getReferenceCount(), 1);
    EXPECT_EQ(texture->getNativeTexture(), nullptr);

    // Without a callback: nothing.
    texture->setTexParameters({GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE});
    std::vector<uint32_t> seen;
    // The index set here is passed to the callback as its first argument, as the 9 in the expected
    // values shows.
    texture->setRealTextureIndex(9);
    texture->setTexParamCallback([&seen](int32_t index, uint32_t min, uint32_t mag, uint32_t s, uint32_t t) {
        seen = {static_cast<uint32_t>(index), min, mag, s, t};
    });
    texture->setTexParameters({GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE});
    EXPECT_EQ(seen, (std::vector<uint32_t>{9, GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE}));
    texture->setNativeTexture(native);
    // Releasing the record drops its reference to the texture set just before, so the count goes
    // back to 1.
    texture->release();
    EXPECT_EQ(native->getReferenceCount(), 1);
}

} // namespace
} // namespace keeltest
