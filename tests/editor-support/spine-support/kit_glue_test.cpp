// The engine's side of the runtime's extension points: the extension, the
// texture loader, the attachment loader and the vertex-effect delegate.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "editor-support/spine-support/KeelTextureLoader.h"
#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

TEST(KeelExtension, IsTheRuntimesExtension) {
    // The extension is already in place before the test calls install. Installing again leaves it
    // installed.
    EXPECT_TRUE(spine::KeelExtension::isInstalled());
    spine::KeelExtension::install();
    EXPECT_TRUE(spine::KeelExtension::isInstalled());
}

// Last address the dispose callback saw, and how many calls it got.
const void* g_touched = nullptr;
int g_touches = 0;

// Reads the object's first byte: under AddressSanitizer, a block already
// freed would stop the test here.
void touch(void* address) {
    // volatile forces the read to happen even though the value is unused.
    volatile char first = *static_cast<char*>(address);
    (void)first;
    g_touched = address;
    ++g_touches;
}

TEST(KeelExtension, TellsTheDisposeCallbackOnceBeforeTheMemoryGoes) {
    auto* data = new spine::EventData(spine::String("hit"));
    g_touches = 0;
    // The callback is set only around this delete and reset right after, so later deletes
    // elsewhere are not reported to it.
    spine::setObjectDisposeCallback(touch);
    delete data;
    spine::setObjectDisposeCallback(nullptr);
    // The name's buffer goes through the extension too: the object is the last.
    EXPECT_EQ(g_touched, data);
    EXPECT_GE(g_touches, 1);
    DisposeCounter counter;
    auto* color = new spine::Color(1, 1, 1, 1);
    counter.watch(color);
    delete color;
    // A watched object is reported exactly once.
    EXPECT_EQ(counter.count(color), 1);
}

TEST(KeelExtension, ReadsFilesThroughFileUtils) {
    int length = 7;
    // A missing file gives nullptr and resets the length from 7 to 0.
    EXPECT_EQ(spine::SpineExtension::readFile(spine::String("/nonexistent/keel/skeleton.json"), &length), nullptr);
    EXPECT_EQ(length, 0);
    char path[] = "/tmp/keel-spine-readXXXXXX";
    // mkstemp replaces the XXXXXX in place with a unique name and opens it.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* file = fdopen(fd, "wb");
    std::fputs("{}\n", file);
    std::fclose(file);
    char* bytes = spine::SpineExtension::readFile(spine::String(path), &length);
    ASSERT_NE(bytes, nullptr);
    // The three bytes written, with no terminator counted.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(bytes, 3), "{}\n");
    // Freed through the extension that allocated it, then the temporary file is removed.
    spine::SpineExtension::free(bytes, __FILE__, __LINE__);
    std::remove(path);
}

struct Recorded {
    // -1 until the texture's parameter callback runs.
    int32_t index = -1;
    std::vector<uint32_t> params;
};

Recorded g_recorded;
keel::middleware::Texture2D* g_hookTexture = nullptr;

// Hands back the same texture for any path.
keel::middleware::Texture2D* hookTexture(const char*) { return g_hookTexture; }

struct ParamsCase {
    spine::TextureFilter minFilter;
    spine::TextureFilter magFilter;
    spine::TextureWrap uWrap;
    spine::TextureWrap vWrap;
    std::vector<uint32_t> expected;
};

TEST(KeelTextureLoader, GivesPagesTheHooksTextureWithTheirSamplingParameters) {
    auto* texture = new keel::middleware::Texture2D();
    texture->setRealTextureIndex(5);
    texture->setPixelsWide(64);
    texture->setPixelsHigh(32);
    texture->setTexParamCallback([](int32_t index, uint32_t min, uint32_t mag, uint32_t s, uint32_t t) {
        g_recorded.index = index;
        g_recorded.params = {min, mag, s, t};
    });
    g_hookTexture = texture;
    // Each case's expected list is what the parameter callback records for min, mag, u and v. The
    // table shows Unknown maps like Linear, MirroredRepeat like Repeat, and MipMap like
    // MipMapLinearLinear.
    const ParamsCase cases[] = {
        {spine::TextureFilter_Linear, spine::TextureFilter_Linear, spine::TextureWrap_ClampToEdge,
         spine::TextureWrap_Repeat, {9729, 9729, 33071, 10497}},
        {spine::TextureFilter_Unknown, spine::TextureFilter_Unknown, spine::TextureWrap_MirroredRepeat,
         spine::TextureWrap_ClampToEdge, {9729, 9729, 10497, 33071}},
        {spine::TextureFilter_MipMap, spine::TextureFilter_Nearest, spine::TextureWrap_Repeat,
         spine::TextureWrap_Repeat, {9987, 9728, 10497, 10497}},
        {spine::TextureFilter_MipMapNearestNearest, spine::TextureFilter_MipMapLinearNearest,
         spine::TextureWrap_ClampToEdge, spine::TextureWrap_ClampToEdge, {9984, 9985, 33071, 33071}},
        {spine::TextureFilter_MipMapNearestLinear, spine::TextureFilter_MipMapLinearLinear,
         spine::TextureWrap_ClampToEdge, spine::TextureWrap_ClampToEdge, {9986, 9987, 33071, 33071}},
    };
    spine::KeelTextureLoader loader;
    spine::setTextureLoaderHook(hookTexture);
    for (const ParamsCase& c : cases) {
        spine::AtlasPage page(spine::String("page.png"));
        page.minFilter = c.minFilter;
        page.magFilter = c.magFilter;
        page.uWrap = c.uWrap;
        page.vWrap = c.vWrap;
        // Loading sets the page's renderer object and size from the hook's texture and takes a
        // reference, so the count goes from 1 to 2. unload gives it back.
        loader.load(page, page.name);
        EXPECT_EQ(g_recorded.index, 5);
        EXPECT_EQ(g_recorded.params, c.expected);
        EXPECT_EQ(page.getRendererObject(), texture);
        EXPECT_EQ(texture->getReferenceCount(), 2);
        EXPECT_EQ(page.width, 64);
        EXPECT_EQ(page.height, 32);
        loader.unload(page.getRendererObject());
        EXPECT_EQ(texture->getReferenceCount(), 1);
    }
    spine::setTextureLoaderHook(nullptr);
    g_hookTexture = nullptr;
    // Drops the test's own reference, the last one left.
    texture->release();
}

TEST(KeelTextureLoader, WithoutTheHookAPageStaysWithoutATexture) {
    spine::AtlasPage page(spine::String("page.png"));
    spine::KeelTextureLoader loader;
    // Without the hook the default loader leaves the page without a renderer object.
    loader.load(page, page.name);
    EXPECT_EQ(page.getRendererObject(), nullptr);
    // A file loader needs a graphics device to upload to.
    spine::KeelTextureLoader files(true);
    const CapturedOutput output = captureOutput([&] { files.load(page, page.name); });
    EXPECT_EQ(page.getRendererObject(), nullptr);
    EXPECT_EQ(output.out, "Spine: no graphics device to upload the atlas page page.png\n");
}

class AttachmentLoading : public SkeletonFrame {};

TEST_F(AttachmentLoading, RegionsAndMeshesGetTheirPagesTextureAndTextureCoordinates) {
    spine::SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "m", "bone": "root", "attachment": "m"},
                            {"name": "c", "bone": "root", "attachment": "c"})",
                          "\"a\": {" + regionJson("q", "blue", 0, 0, 2, 2) + "}, \"m\": {" +
                              squareMeshJson("m", "white", 0, 0, 2, 2) + "}, \"c\": {" +
                              clipRectJson("c", "a", 0, 0, 1, 1) + "}"));
    auto* region = static_cast<spine::RegionAttachment*>(renderer->findSlot("a")->getAttachment());
    auto* vertices = static_cast<spine::AttachmentVertices*>(region->getRendererObject());
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->_texture, pages["blue.png"]);
    ASSERT_EQ(vertices->_triangles->vertCount, 4);
    ASSERT_EQ(vertices->_triangles->indexCount, 6);
    // Four region corners become two triangles sharing the 2-0 edge.
    EXPECT_EQ(std::vector<uint16_t>(vertices->_triangles->indices, vertices->_triangles->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    for (int i = 0; i < 4; ++i) {
        // UVs are stored as (u, v) pairs, so vertex i reads indexes 2i and 2i + 1.
        EXPECT_EQ(vertices->_triangles->verts[i].u, region->getUVs()[i * 2]);
        EXPECT_EQ(vertices->_triangles->verts[i].v, region->getUVs()[i * 2 + 1]);
    }

    auto* mesh = static_cast<spine::MeshAttachment*>(renderer->findSlot("m")->getAttachment());
    auto* meshVertices = static_cast<spine::AttachmentVertices*>(mesh->getRendererObject());
    ASSERT_NE(meshVertices, nullptr);
    EXPECT_EQ(meshVertices->_texture, pages["white.png"]);
    ASSERT_EQ(meshVertices->_triangles->vertCount, 4);
    // The mesh's indices are not copied: they point into the mesh's own triangle buffer.
    EXPECT_EQ(meshVertices->_triangles->indices, mesh->getTriangles().buffer());
    EXPECT_EQ(meshVertices->_triangles->indexCount, 6);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(meshVertices->_triangles->verts[i].u, mesh->getUVs()[i * 2]);
        EXPECT_EQ(meshVertices->_triangles->verts[i].v, mesh->getUVs()[i * 2 + 1]);
    }
    // Other attachments get nothing.
    EXPECT_EQ(renderer->findSlot("c")->getAttachment()->getRTTI().getClassName(), std::string("ClippingAttachment"));
}

TEST(VertexEffectDelegate, HoldsOneEffectAtATime) {
    auto* delegate = new spine::VertexEffectDelegate();
    // A new delegate has no effect, and clear on an empty delegate keeps it that way.
    EXPECT_EQ(delegate->getEffectType(), "none");
    delegate->clear();
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);

    DisposeCounter counter;
    spine::SwirlVertexEffect* swirl = delegate->initSwirlWithPowOut(10, 2);
    ASSERT_NE(swirl, nullptr);
    EXPECT_EQ(delegate->getEffectType(), "swirl");
    EXPECT_EQ(delegate->getSwirlVertexEffect(), swirl);
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);
    counter.watch(swirl);
    spine::JitterVertexEffect* jitter = delegate->initJitter(1, 2);
    // Each init replaces the held effect and disposes the previous one exactly once. Only the
    // getter for the current type returns non-null.
    EXPECT_EQ(counter.count(swirl), 1);
    EXPECT_EQ(delegate->getEffectType(), "jitter");
    EXPECT_EQ(delegate->getJitterVertexEffect(), jitter);
    EXPECT_EQ(delegate->getSwirlVertexEffect(), nullptr);
    EXPECT_FLOAT_EQ(jitter->getJitterY(), 2);
    counter.watch(jitter);
    EXPECT_NE(delegate->initSwirlWithPow(5, 3), nullptr);
    EXPECT_EQ(counter.count(jitter), 1);
    // Ended with release, not delete.
    delegate->release();
}

} // namespace
} // namespace keeltest
