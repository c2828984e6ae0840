// Laid-out labels as quads: the vertex and index layout of the text groups,
// texts longer than one buffer pair, and the custom assembler a layout
// fills (shadow first, outlines, shrink, one draw per atlas page), drawn.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/label/LabelLayout.h"
#include "renderer/label/TextRenderGroup.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "support/GLRecorder.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::LabelLayout;
using keel::LabelLayoutBlock;
using keel::Rect;
using keel::TextRenderGroup;
using keel::TextRenderGroupItem;
using keel::renderer::CustomAssembler;
using keel::renderer::EffectVariant;

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads count floats from float index from, that is byte offset from * 4. Each vertex is five
// floats: x, y, u, v and the packed colour.
std::vector<float> floatsOf(const keel::middleware::IOBuffer& buffer, size_t from, size_t count) {
    std::vector<float> out(count);
    std::memcpy(out.data(), buffer.getBuffer() + from * 4, count * 4);
    return out;
}

// The same for 16-bit indices, at byte offset from * 2.
std::vector<uint16_t> indicesOf(const keel::middleware::IOBuffer& buffer, size_t from, size_t count) {
    std::vector<uint16_t> out(count);
    std::memcpy(out.data(), buffer.getBuffer() + from * 2, count * 2);
    return out;
}

// The vertex stores the 32-bit colour bit for bit in a float slot, so expected colours are
// compared as the same bits reread as a float.
float floatOfColor(uint32_t color) {
    float f;
    std::memcpy(&f, &color, 4);
    return f;
}

class LabelRenderGroup : public RendererTest {};

TEST_F(LabelRenderGroup, LettersAreFourVerticesAndSixIndices) {
    // A null texture is enough, since only the buffers are examined.
    TextRenderGroupItem item(nullptr);
    const uint32_t color = 0x04030201;
    // This letter spans x 10..40 and y 20..60, with u 0.25..0.375 and v 0.5..0.5625.
    item.addLetter(Rect(10, 20, 30, 40), Rect(0.25f, 0.5f, 0.125f, 0.0625f), color, false);
    item.addLetter(Rect(0, 0, 4, 10), Rect(0, 0, 1, 1), color, true);
    // Indices are generated from the letter count after the letters are added.
    item.genIndices();
    const keel::middleware::IOBuffer& vb = item.getMeshBuffer()->getVB();
    ASSERT_EQ(vb.getCurPos(), 2 * TextRenderGroupItem::kLetterBytes);
    const float c = floatOfColor(color);
    // Top-left, top-right, bottom-left, bottom-right; v grows downwards.
    EXPECT_THAT(floatsOf(vb, 0, 20), testing::ElementsAreArray({10.f, 60.f, .25f, .5f, c, 40.f, 60.f, .375f, .5f, c,
                                                                10.f, 20.f, .25f, .5625f, c, 40.f, 20.f, .375f,
                                                                .5625f, c}));
    // Italic: the top leans right and the bottom left by 0.21255 of the height.
    const std::vector<float> italic = floatsOf(vb, 20, 20);
    // The shear is 0.21255 x a height of 10 = 2.1255. The top vertices move right and the bottom
    // ones left.
    EXPECT_FLOAT_EQ(italic[0], 2.1255f);
    EXPECT_FLOAT_EQ(italic[5], 4 + 2.1255f);
    EXPECT_FLOAT_EQ(italic[10], -2.1255f);
    EXPECT_FLOAT_EQ(italic[15], 4 - 2.1255f);
    // Each quad becomes two triangles over its four vertices, offset by 4 per letter.
    EXPECT_THAT(indicesOf(item.getMeshBuffer()->getIB(), 0, 12),
                testing::ElementsAre(0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6));
    EXPECT_EQ(item.getLetterCount(), 2);
}

// 20,000 letters of one texture: a pair takes 16,382 (65,528 vertices), the
// rest start again at vertex 0 of the next pair; nothing is written past a
// buffer and no index wraps.
TEST_F(LabelRenderGroup, ALongTextContinuesOnTheNextBufferPair) {
    TextRenderGroupItem item(nullptr);
    GLRecorder::start();
    // Each letter's x is its own number, so the first vertex of a buffer pair shows which letter
    // it holds.
    for (int i = 0; i < 20000; ++i) {
        item.addLetter(Rect(static_cast<float>(i), 0, 1, 1), Rect(0, 0, 1, 1), 0xFFFFFFFF, false);
    }
    // upload sends every pair to the device, and each call is recorded.
    item.upload();
    const std::vector<std::string> calls = GLRecorder::stop();

    const std::vector<TextRenderGroupItem::Page> pages = item.getPages();
    ASSERT_EQ(pages.size(), 2u);
    // 16,382 letters x 4 = 65,528 vertices, within the 16-bit index range. The other 20,000 -
    // 16,382 = 3,618 letters go to the second pair.
    EXPECT_EQ(pages[0].letterCount, 16382);
    EXPECT_EQ(pages[1].letterCount, 20000 - 16382);
    EXPECT_NE(pages[0].vertexBuffer, pages[1].vertexBuffer);
    EXPECT_NE(pages[0].indexBuffer, pages[1].indexBuffer);
    keel::middleware::MeshBuffer* mesh = item.getMeshBuffer();
    // The mesh is left on its second pair (index 1), which holds only the 3,618 letters.
    EXPECT_EQ(mesh->getBufferPos(), 1u);
    EXPECT_FALSE(mesh->getVB().isOutRange());
    EXPECT_FALSE(mesh->getIB().isOutRange());
    EXPECT_EQ(mesh->getVB().getCurPos(), pages[1].letterCount * TextRenderGroupItem::kLetterBytes);
    // The second pair's first letter is letter 16,382, at vertex 0.
    EXPECT_FLOAT_EQ(floatsOf(mesh->getVB(), 0, 1)[0], 16382.0f);
    EXPECT_THAT(indicesOf(mesh->getIB(), 0, 6), testing::ElementsAre(0, 1, 2, 1, 3, 2));
    const size_t last = (pages[1].letterCount - 1) * 6;
    // Element 4 of the last quad's six indices is its vertex 3: 4 x 3,617 + 3 = 14,471.
    EXPECT_EQ(indicesOf(mesh->getIB(), last, 6)[4], 4 * (pages[1].letterCount - 1) + 3);
    // Each pair went to the device whole: vertices and indices of all its letters.
    auto uploaded = [&](size_t bytes) {
        const std::string size = ", " + std::to_string(bytes) + ", ";
        for (const std::string& call : calls) {
            // The size is matched as ", N, " within a recorded glBuffer call's arguments, so a
            // longer number containing N does not match.
            if (call.rfind("glBuffer", 0) == 0 && call.find(size) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(uploaded(16382 * TextRenderGroupItem::kLetterBytes));
    EXPECT_TRUE(uploaded(16382 * TextRenderGroupItem::kLetterIndexBytes));
    EXPECT_TRUE(uploaded(3618 * TextRenderGroupItem::kLetterBytes));
    EXPECT_TRUE(uploaded(3618 * TextRenderGroupItem::kLetterIndexBytes));

    // The next fill starts over at the first pair and reuses the second.
    item.reset();
    // 17,000 letters again need both pairs, and the pair count stays 2, so the second pair is
    // reused.
    for (int i = 0; i < 17000; ++i) {
        item.addLetter(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    }
    EXPECT_EQ(item.getPages().size(), 2u);
    EXPECT_EQ(mesh->getPairCount(), 2u);
}

TEST_F(LabelRenderGroup, GroupsKeepOneItemPerTextureInFirstUseOrder) {
    auto* first = makeTexture(1, 1, {0, 0, 0, 0});
    auto* second = makeTexture(1, 1, {0, 0, 0, 0});
    TextRenderGroup group;
    // The textures come in the order second, first, second, so second's item comes first and holds
    // two letters.
    group.addLetter(second, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    group.addLetter(first, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    group.addLetter(second, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    EXPECT_EQ(group.getItemCount(), 2u);
    EXPECT_EQ(group.getItem(second)->getLetterCount(), 2);

    auto* assembler = keep(new CustomAssembler());
    EffectVariant* effect = makeVariant(makeEffect({makePass("unlit", "transparent")}));
    // fill writes draws from index 0 and returns the next free index, 2. Each draw gets its own
    // effect copied from the template, with the item's texture set.
    EXPECT_EQ(group.fill(assembler, 0, effect), 2);
    ASSERT_EQ(assembler->getIACount(), 2u);
    // Two letters give 12 indices and one letter gives 6.
    EXPECT_EQ(assembler->getIA(0)->getCount(), 12);
    EXPECT_EQ(assembler->getIA(1)->getCount(), 6);
    EXPECT_EQ(assembler->getEffect(0)->getProperty("texture")->getTexture(), second);
    EXPECT_EQ(assembler->getEffect(1)->getProperty("texture")->getTexture(), first);
    EXPECT_NE(assembler->getEffect(0), effect);
    // A second group continues after the first one's draws.
    TextRenderGroup other;
    other.addLetter(first, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    // Starting at index 2, other's single item becomes draw 2, and fill returns 3.
    EXPECT_EQ(other.fill(assembler, 2, effect), 3);
    EXPECT_EQ(assembler->getIACount(), 3u);

    // Reset empties the items; one left empty through a whole fill goes.
    group.reset();
    group.addLetter(first, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 0, false);
    // After the first reset, second's item remains, but it is empty.
    EXPECT_EQ(group.getItem(second)->getLetterCount(), 0);
    group.reset();
    // Second's item had no letters since the last reset, so this reset drops it; first's item had
    // one and stays.
    EXPECT_EQ(group.getItem(second), nullptr);
    EXPECT_NE(group.getItem(first), nullptr);
}

struct Block {
    float outline = 0;
    float width = 0;
    float height = 0;
    float shadowX = 0;
    float shadowY = 0;
    int32_t shadow = -1;
    uint32_t shadowColor = 0;
    uint32_t textColor = 0xFFFFFFFF;
    uint32_t outlineColor = 0;
    uint8_t overflow = 0;

    LabelLayoutBlock view() const {
        auto b = std::make_shared<std::vector<uint8_t>>(LabelLayoutBlock::kSize, 0);
        const float floats[] = {30, outline, 0, width, height, 0.5f, 0.5f, shadowX, shadowY};
        std::memcpy(b->data(), floats, sizeof(floats));
        std::memcpy(b->data() + 36, &shadow, 4);
        std::memcpy(b->data() + 40, &shadowColor, 4);
        std::memcpy(b->data() + 44, &textColor, 4);
        std::memcpy(b->data() + 48, &outlineColor, 4);
        (*b)[56] = 1;
        (*b)[57] = 1;
        (*b)[58] = overflow;
        // Both alignment bytes are 1, the middle and centre case.
        return LabelLayoutBlock(b->data(), b->size(), b);
    }
};

class LabelFill : public RendererTest {
protected:
    // Each test gets one assembler and a template effect with a single unlit, transparent pass.
    void SetUp() override {
        RendererTest::SetUp();
        _assembler = keep(new CustomAssembler());
        _template = makeVariant(makeEffect({makePass("unlit", "transparent")}));
    }
    // Returns the four floats of a vector parameter of draw ia, or nothing if that effect lacks
    // it.
    std::vector<float> colorOf(size_t ia, const char* name) {
        const auto* parameter = _assembler->getEffect(ia)->getProperty(name);
        if (parameter == nullptr) {
            return {};
        }
        const float* values = static_cast<const float*>(parameter->getValue());
        return std::vector<float>(values, values + 4);
    }
    CustomAssembler* _assembler = nullptr;
    EffectVariant* _template = nullptr;
};

TEST_F(LabelFill, ATextBecomesOneDrawPerPageWithItsTexture) {
    LabelLayout layout;
    // "HH H" at 20 px in the mono font fits one atlas page, hence one draw.
    ASSERT_TRUE(layout.init(kMono, "HH H", 20, 0, Block().view()));
    layout.fillAssembler(_assembler, _template);
    EXPECT_TRUE(_assembler->isUseModel());
    ASSERT_EQ(_assembler->getIACount(), 1u);
    // The space draws nothing.
    EXPECT_EQ(_assembler->getIA(0)->getCount(), 18);
    EXPECT_EQ(_assembler->getEffect(0)->getProperty("texture")->getTexture(),
              layout.getAtlas()->getFontAtlas()->getFrame(0)->getTexture());
    const auto* size = _assembler->getEffect(0)->getProperty("outlineSize");
    ASSERT_NE(size, nullptr);
    // Without an outline, the effect still gets outlineSize 0 but no outlineColor.
    EXPECT_EQ(*static_cast<const float*>(size->getValue()), 0.0f);
    EXPECT_EQ(_assembler->getEffect(0)->getProperty("outlineColor"), nullptr);

    // Nothing to show: the assembler is only reset.
    layout.updateContent("", false);
    layout.fillAssembler(_assembler, _template);
    EXPECT_EQ(_assembler->getIACount(), 0u);
    LabelLayout missing;
    // missing's init fails, and filling from it below clears the draw that layout left in the
    // assembler.
    EXPECT_FALSE(missing.init("/nonexistent.ttf", "HH", 20, 0, Block().view()));
    layout.updateContent("HH", false);
    layout.fillAssembler(_assembler, _template);
    EXPECT_EQ(_assembler->getIACount(), 1u);
    missing.fillAssembler(_assembler, _template);
    EXPECT_EQ(_assembler->getIACount(), 0u);
}

TEST_F(LabelFill, ShadowQuadsComeFirstWithTheShadowColourAsOutline) {
    Block block;
    block.outline = 2;
    block.shadow = 0;
    block.shadowX = 3;
    block.shadowY = -4;
    block.shadowColor = 0xFF1E140A;  // 10, 20, 30, 255
    block.outlineColor = 0x803264C8; // 200, 100, 50, 128
    block.textColor = 0xFF0000FF;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kMono, "H", 20, 0, block.view()));
    layout.fillAssembler(_assembler, _template);
    // The shadow group is drawn first (draw 0) and the main text second.
    ASSERT_EQ(_assembler->getIACount(), 2u);
    // The shadow draw takes the shadow colour as its outline colour, as 0..1 floats: 10 / 255 and
    // 30 / 255.
    const std::vector<float> shadowOutline = colorOf(0, "outlineColor");
    ASSERT_EQ(shadowOutline.size(), 4u);
    EXPECT_FLOAT_EQ(shadowOutline[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(shadowOutline[2], 30 / 255.0f);
    const std::vector<float> mainOutline = colorOf(1, "outlineColor");
    ASSERT_EQ(mainOutline.size(), 4u);
    EXPECT_FLOAT_EQ(mainOutline[0], 200 / 255.0f);
    EXPECT_FLOAT_EQ(mainOutline[3], 128 / 255.0f);
    // The main draw keeps the block's outline size of 2.
    EXPECT_EQ(*static_cast<const float*>(_assembler->getEffect(1)->getProperty("outlineSize")->getValue()), 2.0f);

    const auto& shadowVb = layout.getShadowGroup()->getItem(layout.getAtlas()->getFontAtlas()->getFrame(0)->getTexture())
                               ->getMeshBuffer()
                               ->getVB();
    const auto& mainVb = layout.getMainGroup()->getItem(layout.getAtlas()->getFontAtlas()->getFrame(0)->getTexture())
                             ->getMeshBuffer()
                             ->getVB();
    const std::vector<float> shadowVertex = floatsOf(shadowVb, 0, 5);
    const std::vector<float> mainVertex = floatsOf(mainVb, 0, 5);
    // Shadow vertices are the main vertices moved by the shadow offset (3, -4).
    EXPECT_FLOAT_EQ(shadowVertex[0] - mainVertex[0], 3);
    EXPECT_FLOAT_EQ(shadowVertex[1] - mainVertex[1], -4);
    // Shadow quads carry the shadow colour; main quads carry the text colour.
    EXPECT_EQ(shadowVertex[4], floatOfColor(block.shadowColor));
    EXPECT_EQ(mainVertex[4], floatOfColor(block.textColor));
}

TEST_F(LabelFill, ShrunkTextIsDrawnAtTheShrinkScale) {
    Block block;
    block.overflow = LabelLayoutBlock::kShrink;
    block.width = 20;
    block.height = 100;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kMono, "HHHH", 20, 0, block.view()));
    // A 20 px wide area cannot hold four 20 px glyphs at full size, so the scale drops below 0.5.
    const float s = layout.getShrinkScale();
    ASSERT_LT(s, 0.5f);
    layout.fillAssembler(_assembler, _template);
    const auto& line = layout.getLines()[0];
    const auto& vb =
        layout.getMainGroup()->getItem(layout.getAtlas()->getFontAtlas()->getFrame(0)->getTexture())->getMeshBuffer()->getVB();
    for (size_t i = 0; i < 4; ++i) {
        const Rect& g = line.letters[i].glyphRect;
        // Each letter takes 20 floats: four vertices of five.
        const std::vector<float> v = floatsOf(vb, i * 20, 20);
        // v[10] and v[11] are the third vertex, the bottom-left one, and v[5] - v[0] is the drawn
        // width. Positions are the line offset plus the glyph rect, multiplied by s.
        EXPECT_FLOAT_EQ(v[10], (line.offset.x + g.getMinX()) * s) << i;  // bottom-left x
        EXPECT_FLOAT_EQ(v[11], (line.offset.y + g.getMinY()) * s) << i;  // bottom-left y
        EXPECT_FLOAT_EQ(v[5] - v[0], g.size.width * s) << i;
    }
    // Every vertex lies inside the area.
    for (size_t i = 0; i < 16; ++i) {
        const std::vector<float> v = floatsOf(vb, i * 5, 2);
        // The area is 20 wide and centred, so |x| stays within 10, with a 0.001 tolerance.
        EXPECT_LE(std::abs(v[0]), 10.001f);
    }
}

// Glyphs spread over atlas pages: one draw per page, each with its texture.
TEST_F(LabelFill, GlyphsOnSeveralPagesGiveOneDrawEach) {
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) {
        text += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        text += c;
    }
    LabelLayout layout;
    // 104 letters, 52 of them distinct, at 300 px overflow one atlas page.
    ASSERT_TRUE(layout.init(kSans, text + text, 300, 0, Block().view()));
    const int32_t pages = layout.getAtlas()->getFontAtlas()->getPageCount();
    ASSERT_GE(pages, 2);
    layout.fillAssembler(_assembler, _template);
    ASSERT_EQ(_assembler->getIACount(), static_cast<size_t>(pages));
    std::set<keel::renderer::Texture*> textures;
    int32_t indices = 0;
    for (size_t i = 0; i < _assembler->getIACount(); ++i) {
        textures.insert(_assembler->getEffect(i)->getProperty("texture")->getTexture());
        indices += _assembler->getIA(i)->getCount();
    }
    EXPECT_EQ(textures.size(), static_cast<size_t>(pages));
    // 104 letters x 6 = 624 indices in total, so across the pages no letter is lost or drawn
    // twice.
    EXPECT_EQ(indices, 104 * 6);
}

// The quads drawn with their page texture: beside a full block, the upper
// half block shows only the upper half of the cell and the lower one the
// lower half.
TEST_F(LabelFill, DrawnQuadsShowTheirGlyphsUpright) {
    // Positions are scaled by u_transform.xy and moved by zw into clip space. With 2 / kSize and
    // no move, one label pixel is one viewport pixel, and label (0, 0) lands at the viewport
    // centre.
    const char* const kVertex = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform vec4 u_transform;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = vec4(a_position * u_transform.xy + u_transform.zw, 0.0, 1.0);
}
)";
    // The output is the vertex colour times the texture's alpha, so covered texels show the text
    // colour and the rest stay black.
    const char* const kFragment = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = vec4(v_color.rgb * texture2D(u_texture, v_uv).a, 1.0);
}
)";
    struct Case {
        const char* text;
        bool upperLit;
        bool lowerLit;
    };
    for (const Case& c : {Case{"\u2588\u2588", true, true}, Case{"\u2588\u2580", true, false},
                          Case{"\u2588\u2584", false, true}}) {
        SCOPED_TRACE(c.text);
        Block block;
        block.textColor = 0xFF00FF00; // green
        LabelLayout layout;
        ASSERT_TRUE(layout.init(kMono, c.text, 28, 0, block.view()));
        layout.fillAssembler(_assembler, _template);
        ASSERT_EQ(_assembler->getIACount(), 1u);
        const keel::renderer::InputAssembler* ia = _assembler->getIA(0);
        const float black[4] = {0, 0, 0, 1};
        // Clearing to black for each case makes an unlit half read near 0.
        device()->clear(keel::renderer::DeviceGraphics::kClearColor, black, 1, 0);
        device()->setViewport(0, 0, kSize, kSize);
        // Quads wind clockwise with y up, as 2D effects draw them: no culling.
        device()->setCullMode(GL_NONE);
        device()->setVertexBuffer(0, ia->getVertexBuffer());
        device()->setIndexBuffer(ia->getIndexBuffer());
        device()->setProgram(makeProgram(kVertex, kFragment));
        device()->setTexture(hashOf("u_texture"), layout.getAtlas()->getFontAtlas()->getFrame(0)->getTexture(), 0);
        // Label units are pixels, centred on the view.
        device()->setUniformVec4(hashOf("u_transform"), 2.0f / kSize, 2.0f / kSize, 0, 0);
        device()->draw(ia->getStart(), ia->getCount());
        // Two cells of about 17 x 33 pixels around the centre: the second
        // glyph's column is right of the middle.
        const Pixel upper = readPixel(kSize / 2 + 8, kSize / 2 + 7);
        // An offset of ±8 from the centre picks the right or left glyph, and ±7 picks the upper or
        // lower half.
        const Pixel lower = readPixel(kSize / 2 + 8, kSize / 2 - 7);
        // A green value above 200 counts as lit.
        EXPECT_EQ(upper[1] > 200, c.upperLit) << int(upper[1]);
        EXPECT_EQ(lower[1] > 200, c.lowerLit) << int(lower[1]);
        // Red stays 0, since the text colour is pure green.
        EXPECT_EQ(upper[0], 0);
        // The left glyph, the full block, is lit above and below in every case.
        EXPECT_GT(readPixel(kSize / 2 - 8, kSize / 2 + 7)[1], 200);
        EXPECT_GT(readPixel(kSize / 2 - 8, kSize / 2 - 7)[1], 200);
    }
}

} // namespace
} // namespace keeltest
