// A skeleton renderer's frame: what it writes into the shared mesh buffers
// and which draw batches it records.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "math/Mat4.h"

namespace keeltest {
namespace {

using spine::SkeletonRenderer;

// Six 2x2 regions on the white page, slot i centred at (10 i, 0).
std::string sixSlots() {
    // Builds the slot list and the attachment map as comma-joined JSON fragments.
    std::string slots;
    std::string attachments;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "s" + std::to_string(i);
        // A comma only before entries after the first, so neither list starts with one.
        slots += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"bone\": \"root\", \"attachment\": \"q\"}";
        attachments += std::string(i ? "," : "") + "\"" + name + "\": {" +
                       regionJson("q", "white", static_cast<float>(10 * i), 0, 2, 2) + "}";
    }
    return skeletonJson(slots, attachments);
}

// A slots range given by start and end slot index, -1 meaning unset, and the slot indices expected
// on screen.
struct RangeCase {
    int start;
    int end;
    std::vector<int> drawn;
};

TEST_F(SkeletonFrame, SlotsRangeDrawsFromTheStartSlotToTheEndSlot) {
    SkeletonRenderer* renderer = make(sixSlots());
    // The slot index of every quad drawn, from its vertices' x.
    const auto drawnSlots = [this] {
        std::vector<int> slots;
        for (size_t quad = 0; quad * 4 < vertexCount(); ++quad) {
            float minX = vertexFloat(quad * 4, 0);
            for (size_t v = 1; v < 4; ++v) {
                minX = std::min(minX, vertexFloat(quad * 4 + v, 0));
            }
            slots.push_back(static_cast<int>(std::lround((minX + 1) / 10)));
        }
        return slots;
    };
    // Read from the table: unset start and end draws all; 2 to 4 draws 2, 3 and 4; an unset start
    // with an end draws nothing; an end before the start draws from the start to the last slot;
    // equal ends draw that one slot.
    const RangeCase cases[] = {
        {-1, -1, {0, 1, 2, 3, 4, 5}}, {2, 4, {2, 3, 4}}, {-1, 4, {}}, {2, -1, {2, 3, 4, 5}}, {4, 2, {4, 5}},
        {3, 3, {3}},
    };
    for (const RangeCase& c : cases) {
        renderer->setSlotsRange(c.start, c.end);
        frame();
        EXPECT_EQ(drawnSlots(), c.drawn) << "range " << c.start << ", " << c.end;
        // All six quads share the white page and normal blending, so anything drawn is one batch.
        EXPECT_EQ(iaCount(), c.drawn.empty() ? 0u : 1u);
    }
}

TEST_F(SkeletonFrame, AttachmentsSharingTextureAndBlendModeShareOneBatch) {
    // a and b are normal on white, c is additive on white, and d is additive on blue, so blend
    // changes split a/b from c and the texture change splits c from d.
    const std::string json = skeletonJson(
        R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "b", "bone": "root", "attachment": "q"},
           {"name": "c", "bone": "root", "attachment": "q", "blend": "additive"},
           {"name": "d", "bone": "root", "attachment": "m", "blend": "additive"})",
        "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"b\": {" + regionJson("q", "white", 4, 0, 2, 2) +
            "}, \"c\": {" + regionJson("q", "white", 8, 0, 2, 2) + "}, \"d\": {" +
            squareMeshJson("m", "blue", 0, 0, 2, 2) + "}");
    make(json);
    frame();
    ASSERT_EQ(iaCount(), 3u);
    // Batch 0 holds two quads, 12 indices; batch 1 starts at 12 with c's 6, and batch 2 at 18 with
    // d's 6.
    EXPECT_EQ(ia(0)->getStart(), 0);
    EXPECT_EQ(ia(0)->getCount(), 12);
    EXPECT_EQ(ia(1)->getStart(), 12);
    EXPECT_EQ(ia(1)->getCount(), 6);
    EXPECT_EQ(ia(2)->getStart(), 18);
    EXPECT_EQ(ia(2)->getCount(), 6);
    EXPECT_EQ(batchTexture(0), natives["white.png"]);
    EXPECT_EQ(batchTexture(1), natives["white.png"]);
    EXPECT_EQ(batchTexture(2), natives["blue.png"]);
    // Batch 0 carries normal blending's destination factor, batch 1 additive's factor of 1.
    EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_DST), 0x0303);
    EXPECT_EQ(batchState(1, keel::renderer::Pass::BLEND_DST), 1);
    // The second quad's indices follow the first quad's four vertices.
    EXPECT_EQ(indices(6, 6), (std::vector<uint16_t>{4, 5, 6, 6, 7, 4}));
    // The batches keep their hashes apart.
    EXPECT_NE(assembler->getEffect(0)->getHash(), assembler->getEffect(1)->getHash());
    // Distinct hashes keep batches with different blend state or texture as separate materials.
    EXPECT_NE(assembler->getEffect(1)->getHash(), assembler->getEffect(2)->getHash());
}

// A blend mode, whether colours are premultiplied, and the source and destination factors
// expected.
struct BlendCase {
    spine::BlendMode mode;
    bool premultiplied;
    int32_t source;
    int32_t destination;
};

TEST_F(SkeletonFrame, BlendModesSetTheirFactors) {
    SkeletonRenderer* renderer = make(
        skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    // Premultiplying turns the source factor to 1 for normal and additive only; multiply and
    // screen keep the same factors either way.
    const BlendCase cases[] = {
        {spine::BlendMode_Normal, false, 0x0302, 0x0303}, {spine::BlendMode_Normal, true, 1, 0x0303},
        {spine::BlendMode_Additive, false, 0x0302, 1},    {spine::BlendMode_Additive, true, 1, 1},
        {spine::BlendMode_Multiply, false, 0x0306, 0x0303}, {spine::BlendMode_Multiply, true, 0x0306, 0x0303},
        {spine::BlendMode_Screen, false, 1, 0x0301},      {spine::BlendMode_Screen, true, 1, 0x0301},
        // Modes scripts stored past the four are drawn as normal.
        {static_cast<spine::BlendMode>(4), false, 0x0302, 0x0303},
        {static_cast<spine::BlendMode>(0xFFFFFFFF), true, 1, 0x0303},
    };
    // One renderer reused: the slot data's blend mode and the premultiplied flag change between
    // frames.
    for (const BlendCase& c : cases) {
        renderer->findSlot("a")->getData().setBlendMode(c.mode);
        renderer->setOpacityModifyRGB(c.premultiplied);
        frame();
        ASSERT_EQ(iaCount(), 1u);
        EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_SRC), c.source) << c.mode << " " << c.premultiplied;
        EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_DST), c.destination) << c.mode << " " << c.premultiplied;
        // The alpha factors must equal the colour factors, and blending stays on for every mode.
        EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_SRC_ALPHA), c.source);
        EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_DST_ALPHA), c.destination);
        EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND), 1);
    }
}

// Slot b's mode 7 is unknown, so it is treated as normal and joins a's batch: 12 indices and
// normal's destination factor.
TEST_F(SkeletonFrame, AnUnknownBlendModeBatchesWithNormalSlots) {
    SkeletonRenderer* renderer = make(skeletonJson(
        R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "b", "bone": "root", "attachment": "q"})",
        "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"b\": {" + regionJson("q", "white", 4, 0, 2, 2) +
            "}"));
    renderer->findSlot("b")->getData().setBlendMode(static_cast<spine::BlendMode>(7));
    frame();
    ASSERT_EQ(iaCount(), 1u);
    EXPECT_EQ(ia(0)->getCount(), 12);
    EXPECT_EQ(batchState(0, keel::renderer::Pass::BLEND_DST), 0x0303);
}

// red is written into the slot colour's red channel; light is the expected bytes of the light
// colour word, darkWord those of the dark word, checked only with tint.
struct ColorCase {
    bool premultiplied;
    bool tint;
    bool dark;
    float red;
    std::vector<int> light;
    std::vector<int> darkWord;
};

TEST_F(SkeletonFrame, ColourBytesAreTheClampedProductOfTheColours) {
    const std::string attachments = "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}";
    // Two renderers over the same attachment, one with a red dark colour on its slot and one
    // without.
    make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", attachments), "plain");
    make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q", "dark": "ff0000"})", attachments),
         "dark");
    auto* plain = static_cast<SkeletonRenderer*>(kept[0]);
    auto* dark = static_cast<SkeletonRenderer*>(kept[1]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slot colour (1, 0.5, 0.25, 0.5) gives 255, 127, 63, 127 with fractions dropped (0.5 × 255 =
    // 127.5 → 127); premultiplied scales rgb by alpha 0.5, giving 127, 63, 31; the red dark colour
    // gives 255, or 127 premultiplied, and the dark word's last byte is 255 only when
    // premultiplied.
    const ColorCase cases[] = {
        {false, false, false, 1, {255, 127, 63, 127}, {}},
        {true, false, false, 1, {127, 63, 31, 127}, {}},
        {false, true, false, 1, {255, 127, 63, 127}, {0, 0, 0, 0}},
        {true, true, false, 1, {127, 63, 31, 127}, {0, 0, 0, 255}},
        {false, true, true, 1, {255, 127, 63, 127}, {255, 0, 0, 0}},
        {true, true, true, 1, {127, 63, 31, 127}, {127, 0, 0, 255}},
        // Colours set past 1 (or to NaN) from outside: limited, never wrapped.
        {false, true, true, 2, {255, 127, 63, 127}, {255, 0, 0, 0}},
        {false, false, false, nan, {0, 127, 63, 127}, {}},
    };
    for (const ColorCase& c : cases) {
        // Only the renderer under test is enabled, so the frame holds just its four vertices.
        SkeletonRenderer* shown = c.dark ? dark : plain;
        (c.dark ? plain : dark)->onDisable();
        shown->onEnable();
        spine::Slot* slot = shown->findSlot("a");
        slot->getColor().set(1, 0.5f, 0.25f, 0.5f);
        slot->getColor().r = c.red;
        shown->setOpacityModifyRGB(c.premultiplied);
        shown->setUseTint(c.tint);
        frame();
        // With tint each vertex has a sixth word, the dark colour at word 5; the light colour is
        // word 4 in both formats.
        const int format = c.tint ? 6 : 5;
        ASSERT_EQ(vertexCount(format), 4u);
        for (size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(bytesOf(vertexWord(v, 4, format)), c.light) << "premultiplied " << c.premultiplied;
            if (c.tint) {
                EXPECT_EQ(bytesOf(vertexWord(v, 5, format)), c.darkWord) << "premultiplied " << c.premultiplied;
            }
        }
    }
}

// Writes vertices into the shared buffer of format 5 before the skeleton draws.
class Filler : public keel::middleware::IMiddleware {
public:
    // Reserves room for a number of vertices in the format-5 buffer before the skeleton writes.
    explicit Filler(size_t vertices) : _vertices(vertices) {}
    void update(float) override {}
    void render(float) override {
        auto* mesh = keel::middleware::MiddlewareManager::getInstance()->getMeshBuffer(5);
        // Room is checked before moving, so the write position moves by 20 bytes per vertex and
        // the skeleton's vertices land after the filled ones.
        mesh->getVB().checkSpace(_vertices * 20, true);
        mesh->getVB().move(_vertices * 20);
    }
    uint32_t getRenderOrder() const override { return 0; }

private:
    size_t _vertices;
};

TEST_F(SkeletonFrame, AFullBufferPairStartsANewBatchInTheNextPairEvenAfterASkippedSlot) {
    // a draws in the first pair; b's vertices pass the pair's 65,535, then b
    // is clipped away; c lands at vertex 0 of the second pair.
    const std::string json = skeletonJson(
        R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "clip", "bone": "root", "attachment": "c"},
           {"name": "b", "bone": "root", "attachment": "q"}, {"name": "c", "bone": "root", "attachment": "q"})",
        "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"clip\": {" +
            clipRectJson("c", "b", 100, 100, 110, 110) + "}, \"b\": {" + regionJson("q", "white", 0, 0, 2, 2) +
            "}, \"c\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}");
    // Room for six vertices is left: a's four fit, but b's four more would pass the limit, which
    // moves drawing into the second buffer pair.
    Filler filler(keel::middleware::MeshBuffer::kMaxVertices - 6);
    manager()->addTimer(&filler);
    make(json);
    frame();
    // Position 1 means the second pair is the current one after this frame.
    ASSERT_EQ(mesh()->getBufferPos(), 1u);
    ASSERT_EQ(iaCount(), 2u);
    EXPECT_EQ(ia(0)->getStart(), 0);
    EXPECT_EQ(ia(0)->getCount(), 6);
    // The first batch still points at the first pair's vertex buffer, not the current one.
    EXPECT_NE(ia(0)->getVertexBuffer(), mesh()->getVertexBuffer());
    EXPECT_EQ(ia(1)->getVertexBuffer(), mesh()->getVertexBuffer());
    EXPECT_EQ(ia(1)->getIndexBuffer(), mesh()->getIndexBuffer());
    EXPECT_EQ(ia(1)->getStart(), 0);
    EXPECT_EQ(ia(1)->getCount(), 6);
    EXPECT_EQ(indices(0, 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    // vertexCount reads the current pair, which holds only c's four vertices although b was
    // skipped.
    EXPECT_EQ(vertexCount(), 4u);
    // Removed before the filler goes out of scope so the manager keeps no pointer to it.
    manager()->removeTimer(&filler);
}

// The clip rectangle spans x from -10 to 0 and so covers the left half of a's 4x4 quad, which
// spans -2 to 2.
TEST_F(SkeletonFrame, ClippingCutsTheSlotsUpToTheEndSlot) {
    // The clip covers the left half of a's quad; b comes after the end slot.
    const std::string json = skeletonJson(
        R"({"name": "clip", "bone": "root", "attachment": "c"}, {"name": "a", "bone": "root", "attachment": "q"},
           {"name": "b", "bone": "root", "attachment": "q"})",
        "\"clip\": {" + clipRectJson("c", "a", -10, -10, 0, 10) + "}, \"a\": {" +
            regionJson("q", "white", 0, 0, 4, 4) + "}, \"b\": {" + regionJson("q", "white", 0, 0, 4, 4) + "}");
    make(json);
    frame();
    ASSERT_EQ(iaCount(), 1u);
    // b's four vertices follow a's clipped ones, which all lie at x <= 0.
    const size_t total = vertexCount();
    ASSERT_GT(total, 4u);
    // Every vertex but the last four is one of a's clipped ones.
    for (size_t v = 0; v + 4 < total; ++v) {
        EXPECT_LE(vertexFloat(v, 0), 0.0f);
    }
    // The fourth vertex from the end is b's first, at its right edge x = 2.
    EXPECT_FLOAT_EQ(vertexFloat(total - 4, 0), 2.0f);
    // Clipped output is whole triangles, three indices each.
    EXPECT_EQ(ia(0)->getCount() % 3, 0);
}

namespace {
// A clipping attachment "c" of `count` points on a circle of radius 50,
// clockwise, ending at slot "a".
std::string roundClipJson(size_t count) {
    // Points step by 2π / count, with y negated so the outline runs clockwise; count 4 gives (50,
    // 0), (0, -50), (-50, 0), (0, 50).
    std::string vertices;
    for (size_t i = 0; i < count; ++i) {
        const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(count);
        vertices += (i == 0 ? "" : ", ") + std::to_string(50 * std::cos(angle)) + ", " +
                    std::to_string(-50 * std::sin(angle));
    }
    // vertexCount is the number of points, while the vertices array holds two numbers per point.
    return "\"c\": {\"type\": \"clipping\", \"end\": \"a\", \"vertexCount\": " + std::to_string(count) +
           ", \"vertices\": [" + vertices + "]}";
}

// The clip comes first and ends at a, so b, after the end slot, is never clipped.
const char* const kClipSlots = R"({"name": "clip", "bone": "root", "attachment": "c"},
    {"name": "a", "bone": "root", "attachment": "q"}, {"name": "b", "bone": "root", "attachment": "q"})";
} // namespace

TEST_F(SkeletonFrame, AClipWithoutPiecesHidesTheSlotsUpToTheEndSlot) {
    // Two vertices cut into nothing: a is hidden and b, after the end slot, is drawn.
    make(skeletonJson(kClipSlots, "\"clip\": {" + roundClipJson(2) + "}, \"a\": {" +
                                      regionJson("q", "white", 0, 0, 4, 4) + "}, \"b\": {" +
                                      regionJson("q", "white", 10, 0, 4, 4) + "}"));
    frame();
    ASSERT_EQ(iaCount(), 1u);
    // Only b's quad remains: 6 indices and 4 vertices, all at x 8 or more.
    EXPECT_EQ(ia(0)->getCount(), 6);
    ASSERT_EQ(vertexCount(), 4u);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_GE(vertexFloat(v, 0), 8.0f);  // b's, at x 8 to 12
    }
}

TEST_F(SkeletonFrame, OutlinesOfAnySizeClip) {
    // a lies wholly inside the circle and comes out as it is, b after the end
    // slot too; the outline's size only changes how fine the circle is.
    for (size_t count : {3u, 256u, 257u, 300u, 1000u}) {
        SkeletonRenderer* renderer =
            make(skeletonJson(kClipSlots, "\"clip\": {" + roundClipJson(count) + "}, \"a\": {" +
                                              regionJson("q", "white", 0, 0, 4, 4) + "}, \"b\": {" +
                                              regionJson("q", "white", 10, 0, 4, 4) + "}"));
        frame();
        ASSERT_EQ(iaCount(), 1u) << count;
        // a's two triangles, each whole, then b's quad.
        EXPECT_EQ(ia(0)->getCount(), 12) << count;
        // Ten vertices: a's clipped output writes three per triangle, six in all, then b's four.
        ASSERT_EQ(vertexCount(), 10u) << count;
        for (size_t v = 0; v < 6; ++v) {
            EXPECT_LE(std::fabs(vertexFloat(v, 0)), 2.0f) << count;  // a's, at x -2 to 2
        }
        // Each pass makes a new renderer; stopping the old one leaves the next frame only the new
        // renderer's output, which the counts above rely on.
        renderer->stopSchedule();
    }
}

TEST_F(SkeletonFrame, ATransparentSkeletonDrawsNothingButResetsItsAssembler) {
    SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    frame();
    ASSERT_EQ(iaCount(), 1u);
    // With the skeleton's alpha at 0, the next frame must also clear the batch the previous frame
    // recorded.
    renderer->getSkeleton()->getColor().a = 0;
    frame();
    EXPECT_EQ(iaCount(), 0u);
    EXPECT_EQ(vertexCount(), 0u);
}

TEST_F(SkeletonFrame, AnAttachmentWithoutATextureIsSkipped) {
    // The blue page has no texture.
    pages["blue.png"]->setNativeTexture(nullptr);
    make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "b", "bone": "root", "attachment": "q"})",
                      "\"a\": {" + regionJson("q", "blue", 0, 0, 2, 2) + "}, \"b\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    frame();
    // Only b, on the white page, is drawn; a on the textureless blue page adds no batch.
    ASSERT_EQ(iaCount(), 1u);
    EXPECT_EQ(ia(0)->getCount(), 6);
    EXPECT_EQ(batchTexture(0), natives["white.png"]);
}

TEST_F(SkeletonFrame, AMeshWhoseTrianglesNameMissingVerticesIsSkipped) {
    SkeletonRenderer* renderer = make(skeletonJson(
        R"({"name": "clip", "bone": "root", "attachment": "c"}, {"name": "m", "bone": "root", "attachment": "m"},
           {"name": "a", "bone": "root", "attachment": "q"})",
        "\"clip\": {" + clipRectJson("c", "m", -100, -100, 100, 100) + "}, \"m\": {" +
            squareMeshJson("m", "white", 0, 0, 2, 2) + "}, \"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    auto* mesh = static_cast<spine::MeshAttachment*>(renderer->findSlot("m")->getAttachment());
    // A triangle index equal to the vertex count points past the mesh's four vertices.
    mesh->getTriangles()[4] = 4;  // one past the four vertices
    // Clipped, then unclipped: the mesh adds nothing either way.
    for (bool clipped : {true, false}) {
        if (!clipped) {
            // Clearing the clip slot's attachment makes the second pass draw the mesh unclipped.
            renderer->findSlot("clip")->setAttachment(nullptr);
        }
        frame();
        ASSERT_EQ(iaCount(), 1u) << clipped;
        EXPECT_EQ(ia(0)->getCount(), 6) << clipped;
        EXPECT_EQ(vertexCount(), 4u) << clipped;
        // Only a's quad reaches the buffers, starting at vertex 0.
        EXPECT_EQ(indices(0, 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0})) << clipped;
    }
}

TEST_F(SkeletonFrame, BatchingWritesWorldPositionsAndDrawsWithoutTheModelMatrix) {
    SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    keel::Mat4 world;
    keel::Mat4::createTranslation(keel::Vec3(100, 50, 0), &world);
    // Sets the x scale so x is doubled as well as moved by 100.
    world.m[0] = 2;  // and twice as wide
    node->setWorldMatrix(world);
    frame();
    // Unbatched, vertices stay in skeleton space and the assembler draws with the node's model
    // matrix.
    EXPECT_TRUE(assembler->isUseModel());
    const float localX = vertexFloat(0, 0);
    const float localY = vertexFloat(0, 1);
    // Batched, vertices are written in world space: x becomes 2x + 100 and y becomes y + 50, and
    // no model matrix is used.
    renderer->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->isUseModel());
    EXPECT_FLOAT_EQ(vertexFloat(0, 0), localX * 2 + 100);
    EXPECT_FLOAT_EQ(vertexFloat(0, 1), localY + 50);
    // Texture coordinates stay.
    EXPECT_FLOAT_EQ(vertexFloat(0, 2), 1.0f);
}

TEST_F(SkeletonFrame, TheBatchEffectFollowsTheWholeTemplateHash) {
    SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    frame();
    keel::renderer::EffectVariant* batch = assembler->getEffect(0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getEffect(), effect->getEffect());
    // Every batch hash seen so far, so each new template hash can be checked against all of them.
    std::vector<double> hashes{batch->getHash()};
    frame();
    // Unchanged: the same effect keeps its hash.
    EXPECT_EQ(assembler->getEffect(0), batch);
    EXPECT_EQ(batch->getHash(), hashes[0]);
    // 1 and 65 agree in the low six bits of their integer part, 65 and 65.5
    // in their integer part: each is another material.
    for (double templateHash : {65.0, 65.5, 1.0 + 4294967296.0}) {
        // Changing the template's hash must give the batch a hash unlike every earlier one.
        effect->updateHash(templateHash);
        frame();
        for (double earlier : hashes) {
            EXPECT_NE(assembler->getEffect(0)->getHash(), earlier) << templateHash;
        }
        hashes.push_back(assembler->getEffect(0)->getHash());
    }
    // Another template object: its passes are copied in.
    keel::renderer::EffectVariant* other = makeTemplateEffect(1.0 + 4294967296.0);
    renderer->setEffect(other);
    frame();
    EXPECT_EQ(assembler->getEffect(0)->getEffect(), other->getEffect());
    // Drops the test's own reference to the new template.
    other->release();
}

// The region centred at (-10, 10), 8 wide, spans x -14 to -6 and y 6 to 14; the mesh spans 2 to 10
// both ways; together x -14 to 10 (24 wide) and y 2 to 14 (12 high), and the much larger clip adds
// nothing.
TEST_F(SkeletonFrame, BoundingBoxCoversRegionsAndMeshes) {
    SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "m", "bone": "root", "attachment": "m"},
                            {"name": "c", "bone": "root", "attachment": "c"})",
                          "\"a\": {" + regionJson("q", "white", -10, 10, 8, 8) + "}, \"m\": {" +
                              squareMeshJson("m", "blue", 2, 2, 10, 10) + "}, \"c\": {" +
                              clipRectJson("c", "a", -100, -100, 100, 100) + "}"));
    const keel::Rect box = renderer->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, -14);
    EXPECT_FLOAT_EQ(box.origin.y, 2);
    EXPECT_FLOAT_EQ(box.size.width, 24);
    EXPECT_FLOAT_EQ(box.size.height, 12);
    renderer->destroy();
    // After destroy there is no skeleton, so the box is all zero.
    const keel::Rect none = renderer->getBoundingBox();
    EXPECT_EQ(none.size.width, 0);
    EXPECT_EQ(none.origin.x, 0);
}

TEST_F(SkeletonFrame, VertexEffectsMoveTheVertices) {
    SkeletonRenderer* renderer = make(skeletonJson(R"({"name": "m", "bone": "root", "attachment": "m"})",
                                                   "\"m\": {" + squareMeshJson("m", "white", 2, 2, 10, 10) + "}"));
    frame();
    std::vector<uint32_t> plain;
    // Four vertices of five words each, taken before any effect is set.
    for (size_t i = 0; i < 4 * 5; ++i) {
        plain.push_back(vertexWord(i / 5, i % 5));
    }
    auto* delegate = new spine::VertexEffectDelegate();
    renderer->setVertexEffectDelegate(delegate);
    delegate->release();
    // A jitter of zero must leave every word, position, texture coordinate and colour, unchanged.
    delegate->initJitter(0, 0);
    frame();
    for (size_t i = 0; i < 4 * 5; ++i) {
        EXPECT_EQ(vertexWord(i / 5, i % 5), plain[i]) << "word " << i;
    }
    // A swirl around (6, 6) turns the corners and keeps the colours.
    spine::SwirlVertexEffect* swirl = delegate->initSwirlWithPow(20, 2);
    swirl->setCenterX(6);
    swirl->setCenterY(6);
    swirl->setAngle(90);
    frame();
    EXPECT_NE(vertexWord(0, 0), plain[0]);
    // The swirl moves vertex 0 but colour words stay equal across vertices and all white.
    EXPECT_EQ(vertexWord(0, 4), vertexWord(1, 4));
    EXPECT_EQ(bytesOf(vertexWord(0, 4)), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(SkeletonFrame, DestroyTwiceIsHarmlessAndLeavesNothingToDraw) {
    SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
    frame();
    renderer->destroy();
    // A second destroy must find nothing left to free.
    renderer->destroy();
    EXPECT_EQ(renderer->getSkeleton(), nullptr);
    EXPECT_EQ(renderer->getNodeProxy(), nullptr);
    EXPECT_EQ(renderer->findBone("root"), nullptr);
    EXPECT_FALSE(renderer->setAttachment("a", "q"));
    // Rendering and drawing a frame after destroy must leave the manager with no objects.
    renderer->render(0);
    frame();
    EXPECT_TRUE(manager()->getObjects().empty());
}

TEST_F(SkeletonFrame, ARendererShowingAnotherOnesSkeletonLetsGoWhenItsOwnerMakesANewOne) {
    SkeletonRenderer* owner = make(sixSlots());
    auto* borrower = new SkeletonRenderer();
    kept.push_back(borrower);
    // The borrower shows the owner's skeleton instead of building its own.
    borrower->initWithSkeleton(owner->getSkeleton(), false, false, false);
    ASSERT_EQ(borrower->getSkeleton(), owner->getSkeleton());
    // A new skeleton over the same data frees the one the borrower shows.
    owner->setSkeletonData(owner->getSkeleton()->getData(), false);
    EXPECT_NE(owner->getSkeleton(), nullptr);
    EXPECT_EQ(borrower->getSkeleton(), nullptr);
    // Rendering the borrower after it lost its skeleton must not reach the freed one.
    borrower->render(0);

    // Data the manager holds is never taken over by a renderer: the owner
    // still draws from it after the would-be taker is gone.
    auto* taker = new SkeletonRenderer(owner->getSkeleton()->getData(), true);
    // Released at once, so anything it held of the shared data would be let go here.
    taker->release();
    owner->render(0);
    frame();
    // The owner still writes vertices, so the data it uses is still alive.
    EXPECT_GT(vertexCount(), 0u);
}

// Copies (a region's, a mesh's, a linked mesh, a skin copied whole, the
// usual skin mixing) draw exactly as their originals: the same vertices and
// texture coordinates.
TEST_F(SkeletonFrame, CopiesOfAttachmentsDrawAsTheirOriginals) {
    const std::string json = skeletonJson(R"({"name": "r", "bone": "root", "attachment": "r"},
                                             {"name": "m", "bone": "root", "attachment": "m"})",
                                          "\"r\": {" + regionJson("r", "blue", 0, 0, 4, 2) + "}, \"m\": {" +
                                              squareMeshJson("m", "white", 2, 2, 10, 10) + "}");
    SkeletonRenderer* renderer = make(json);
    // Draws a frame and collects the first four words of each vertex, position and texture
    // coordinates, leaving out colour.
    const auto drawn = [this] {
        frame();
        std::vector<float> floats;
        for (size_t v = 0; v < vertexCount(); ++v) {
            for (size_t word = 0; word < 4; ++word) {
                floats.push_back(vertexFloat(v, word));
            }
        }
        return floats;
    };
    const std::vector<float> originals = drawn();
    // Eight vertices: four for the region and four for the mesh.
    ASSERT_EQ(vertexCount(), 8u);
    spine::Skeleton* skeleton = renderer->getSkeleton();
    spine::Slot* region = skeleton->findSlot(spine::String("r"));
    spine::Slot* mesh = skeleton->findSlot(spine::String("m"));

    // Each held by a reference of the test's own.
    spine::Attachment* regionCopy = region->getAttachment()->copy();
    spine::Attachment* meshCopy = mesh->getAttachment()->copy();
    // The test's references keep the copies alive while slots point at them; they are released at
    // the end.
    regionCopy->reference();
    meshCopy->reference();
    region->setAttachment(regionCopy);
    mesh->setAttachment(meshCopy);
    EXPECT_EQ(drawn(), originals);

    spine::MeshAttachment* linked = static_cast<spine::MeshAttachment*>(meshCopy)->newLinkedMesh();
    linked->reference();
    mesh->setAttachment(linked);
    EXPECT_EQ(drawn(), originals);

    auto* mixed = new spine::Skin(spine::String("mixed"));
    mixed->copySkin(skeleton->getData()->getDefaultSkin());
    skeleton->setSkin(mixed);
    // Setting the slots to the setup pose picks each slot's attachment again, now from the mixed
    // skin.
    skeleton->setSlotsToSetupPose();
    EXPECT_EQ(drawn(), originals);
    // The skeleton lets go of the mixed skin before it is deleted, so it never points at a freed
    // skin.
    skeleton->setSkin(static_cast<spine::Skin*>(nullptr));
    delete mixed;
    for (spine::Attachment* copy : {regionCopy, meshCopy, static_cast<spine::Attachment*>(linked)}) {
        // Drops each reference the test took on its copies.
        spine::Attachment::release(copy);
    }
}

} // namespace
} // namespace keeltest
