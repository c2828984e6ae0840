// The native label renderer: what its change flags make it do, the blocks it
// holds while bound, the node assembler it fills (and the ones it skips), a
// text longer than one mesh buffer page, a text of more new glyphs than one
// layout renders, and a label drawn by the render flow.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/core/InputAssembler.h"
#include "renderer/label/FontFreeType.h"
#include "renderer/label/LabelRenderer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/support/NodeMemory.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/LabelText.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::LabelRenderer;
using keel::LabelSharedBytes;
using keel::renderer::CustomAssembler;
using keel::renderer::EffectVariant;
using keel::renderer::NodeProxy;

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Glyph alpha times the vertex colour.
keel::renderer::ProgramLib::Template labelTemplate() {
    keel::renderer::ProgramLib::Template label;
    label.name = "label";
    label.vert = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";
    label.frag = R"(
precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = vec4(v_color.rgb * texture2D(texture, v_uv).a, 1.0);
}
)";
    return label;
}

// A block in plain memory; `freed` turns true when the last holder lets go.
LabelSharedBytes block(size_t length, bool* freed = nullptr) {
    auto* bytes = new std::vector<uint8_t>(length, 0);
    LabelSharedBytes shared;
    shared.data = bytes->data();
    shared.length = length;
    shared.keeper = std::shared_ptr<void>(bytes, [freed](void* p) {
        delete static_cast<std::vector<uint8_t>*>(p);
        if (freed != nullptr) {
            *freed = true;
        }
    });
    return shared;
}

// The initial values the scripts' "init" writes, with a text colour.
void initialise(const LabelSharedBytes& cfg, const LabelSharedBytes& layout, uint32_t color = 0xFF00FF00) {
    const int32_t allFlags = -1;
    const float fontSize = 20;
    std::memcpy(cfg.data, &allFlags, 4);
    std::memcpy(cfg.data + 4, &fontSize, 4);
    const float anchor = 0.5f;
    std::memcpy(layout.data + 20, &anchor, 4);
    std::memcpy(layout.data + 24, &anchor, 4);
    std::memcpy(layout.data + 36, &allFlags, 4);
    std::memcpy(layout.data + 44, &color, 4);
    layout.data[56] = 1;
    layout.data[57] = 1;
}

class LabelRendererTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A start needs one registration; the label needs only plain objects.
        se::ScriptEngine::getInstance()->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(se::ScriptEngine::getInstance()->start());
        owner = se::Object::createPlainObject();
        setText("H");
        owner->setProperty("fontPath", se::Value(kMono));
        label = new LabelRenderer();
        cfg = block(LabelRenderer::kConfigSize);
        layoutBlock = block(keel::LabelLayoutBlock::kSize);
        initialise(cfg, layoutBlock);
        ASSERT_TRUE(label->bindSharedBlock(owner, cfg, layoutBlock));
        nodes.reset(new NodeScene(1, 16));
        node = nodes->node(0, 0);
        assembler = keep(new CustomAssembler());
        node->setAssembler(assembler);
        label->bindNodeProxy(node);
        effect = makeVariant(makeEffect({makePass("label", "transparent")}));
    }
    void TearDown() override {
        label->release();
        nodes.reset();
        owner->decRef();
        se::ScriptEngine::getInstance()->cleanup();
        RendererTest::TearDown();
    }

    void setText(const std::string& text) { owner->setProperty("string", se::Value(text)); }
    uint32_t flags() const { return label->getUpdateFlags(); }
    void setFlags(uint32_t value) { std::memcpy(cfg.data, &value, 4); }

    se::Object* owner = nullptr;
    LabelRenderer* label = nullptr;
    LabelSharedBytes cfg;
    LabelSharedBytes layoutBlock;
    std::unique_ptr<NodeScene> nodes;
    NodeProxy* node = nullptr;
    CustomAssembler* assembler = nullptr;
    EffectVariant* effect = nullptr;
};

TEST_F(LabelRendererTest, FlagsDecideWhatARenderRebuilds) {
    // Nothing happens without an effect, text or font: the flags stay.
    label->render();
    EXPECT_EQ(label->getLayout(), nullptr);
    EXPECT_EQ(flags(), 0xFFFFFFFFu);
    label->setEffect(effect);
    setText("");
    label->render();
    EXPECT_EQ(label->getLayout(), nullptr);
    EXPECT_EQ(flags(), 0xFFFFFFFFu);

    // The first render builds, lays out and fills, and clears every flag.
    setText("HH");
    label->render();
    keel::LabelLayout* first = label->getLayout();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(flags(), 0u);
    ASSERT_EQ(assembler->getIACount(), 1u);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 12);

    // No flag: the assembler keeps what it has, even when the text changed.
    setText("HHH");
    label->render();
    EXPECT_EQ(assembler->getIA(0)->getCount(), 12);
    // The text flag lays the same layout out again.
    setFlags(LabelRenderer::kTextChanged);
    label->render();
    EXPECT_EQ(label->getLayout(), first);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 18);
    EXPECT_EQ(flags(), 0u);

    // Layout settings and a new effect rebuild the layout.
    setFlags(LabelRenderer::kLayoutChanged);
    label->render();
    keel::LabelLayout* second = label->getLayout();
    EXPECT_NE(second, first);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 18);
    label->setEffect(makeVariant(makeEffect({makePass("label", "transparent")})));
    EXPECT_EQ(flags(), LabelRenderer::kEffectChanged);
    label->render();
    EXPECT_NE(label->getLayout(), second);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(LabelRendererTest, AssemblersOtherThanCustomOnesAreSkipped) {
    label->setEffect(effect);
    // A node without an assembler: no geometry, flags cleared.
    node->clearAssembler();
    label->render();
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(assembler->getIACount(), 0u);

    // A sprite assembler is not written as a custom one.
    auto* sprite = keep(new keel::renderer::Assembler());
    node->setAssembler(sprite);
    setFlags(LabelRenderer::kTextChanged);
    testing::internal::CaptureStdout();
    label->render();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("not a custom assembler"), std::string::npos);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(LabelRendererTest, BoundBlocksAreHeldUntilTheNextBind) {
    bool oldConfigFreed = false;
    bool oldLayoutFreed = false;
    LabelSharedBytes oldConfig = block(LabelRenderer::kConfigSize, &oldConfigFreed);
    LabelSharedBytes oldLayout = block(keel::LabelLayoutBlock::kSize, &oldLayoutFreed);
    initialise(oldConfig, oldLayout);
    ASSERT_TRUE(label->bindSharedBlock(owner, oldConfig, oldLayout));
    label->setEffect(effect);
    label->render();
    ASSERT_NE(label->getLayout(), nullptr);

    // The scripts drop the buffers: the renderer and its layout still hold them.
    oldConfig = LabelSharedBytes();
    oldLayout = LabelSharedBytes();
    EXPECT_FALSE(oldConfigFreed);
    EXPECT_FALSE(oldLayoutFreed);
    label->setEffect(nullptr);
    label->setEffect(effect);
    EXPECT_EQ(label->getUpdateFlags(), LabelRenderer::kEffectChanged);

    // A new bind lets go of them and of the layout built on them.
    ASSERT_TRUE(label->bindSharedBlock(owner, cfg, layoutBlock));
    EXPECT_TRUE(oldConfigFreed);
    EXPECT_TRUE(oldLayoutFreed);
    EXPECT_EQ(label->getLayout(), nullptr);
    label->render();
    EXPECT_NE(label->getLayout(), nullptr);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(LabelRendererTest, BlocksShorterThanTheirLayoutAreRefused) {
    LabelRenderer fresh;
    EXPECT_FALSE(fresh.bindSharedBlock(owner, block(LabelRenderer::kConfigSize - 1), block(60)));
    EXPECT_FALSE(fresh.bindSharedBlock(owner, block(LabelRenderer::kConfigSize), block(59)));
    EXPECT_FALSE(fresh.bindSharedBlock(owner, LabelSharedBytes(), block(60)));
    EXPECT_FALSE(fresh.isBound());
    // Before a bind nothing is read or written.
    fresh.setEffect(effect);
    fresh.render();
    EXPECT_EQ(fresh.getLayout(), nullptr);
    fresh.setEffect(nullptr);
}

TEST_F(LabelRendererTest, ATextLongerThanOneMeshBufferPageGoesOnTheNext) {
    // 16,382 letters fill a page (65,535 vertices at most, 16-bit indices).
    const size_t letters = 20000;
    setText(std::string(letters, 'H'));
    label->setEffect(effect);
    label->render();
    ASSERT_EQ(assembler->getIACount(), 2u);
    const keel::renderer::InputAssembler* first = assembler->getIA(0);
    const keel::renderer::InputAssembler* second = assembler->getIA(1);
    EXPECT_EQ(first->getCount() + second->getCount(), static_cast<int32_t>(letters * 6));
    EXPECT_LE(first->getCount() / 6 * 4, 65536);
    EXPECT_NE(first->getVertexBuffer(), second->getVertexBuffer());
    EXPECT_NE(first->getIndexBuffer(), second->getIndexBuffer());
    // Both draws show the same page of glyphs.
    EXPECT_EQ(assembler->getEffect(0)->getProperty("texture")->getTexture(),
              assembler->getEffect(1)->getProperty("texture")->getTexture());
}

// More new glyphs than one layout renders: each render adds the next share
// without any flag, until the label has them all.
TEST_F(LabelRendererTest, ALabelOfMoreNewGlyphsThanOneLayoutRendersGetsThemOverTheNextRenders) {
    keel::FontFreeType font(kMono, 20);
    ASSERT_TRUE(font.loadFont());
    const std::u32string text = distinctGlyphs(font, 2500);
    ASSERT_EQ(text.size(), 2500u);
    setText(utf8Of(text));
    label->setEffect(effect);
    label->render();
    keel::LabelLayout* layout = label->getLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(flags(), 0u);
    EXPECT_TRUE(layout->hasLettersToCome());
    size_t shown = layout->getLines()[0].letters.size();
    EXPECT_LT(shown, text.size());

    int32_t renders = 1;
    while (layout->hasLettersToCome() && renders < 10) {
        label->render();
        ++renders;
        ASSERT_EQ(label->getLayout(), layout);
        const size_t now = layout->getLines()[0].letters.size();
        EXPECT_GT(now, shown);
        EXPECT_LE(now - shown, static_cast<size_t>(keel::FontAtlas::kMaxNewGlyphsPerLayout));
        shown = now;
    }
    EXPECT_FALSE(layout->hasLettersToCome());
    EXPECT_EQ(shown, text.size());
    EXPECT_EQ(layout->getAtlas()->getFontAtlas()->getRenderedGlyphCount(), 2500);
    int32_t indices = 0;
    for (size_t i = 0; i < assembler->getIACount(); ++i) {
        indices += assembler->getIA(i)->getCount();
    }
    EXPECT_GT(indices, 2048 * 6);
}

// A full block in green through the render flow; pixels well inside and
// well outside the glyph, so hinting does not matter.
TEST_F(LabelRendererTest, TheRenderFlowDrawsTheLabel) {
    keel::renderer::ForwardRenderer* forward = new keel::renderer::ForwardRenderer();
    std::vector<keel::renderer::ProgramLib::Template> templates = rendererTemplates();
    templates.push_back(labelTemplate());
    ASSERT_TRUE(forward->init(device(), templates, nullptr, kSize, kSize));
    addCamera();
    auto flow = std::make_unique<keel::renderer::RenderFlow>(device(), &scene(), forward);
    // The flow keeps the tree's levels from the nodes made after it.
    label->bindNodeProxy(nullptr);
    nodes.reset(new NodeScene(1, 4));
    node = nodes->node(0, 0);
    node->setAssembler(assembler);
    label->bindNodeProxy(node);

    // Label units are pixels: the node maps them onto the view's (-1, 1) square.
    float* trs = nodes->trs(node);
    trs[7] = trs[8] = 2.0f / kSize;
    nodes->dirty(node) |= NodeProxy::DIRTY_LOCAL;
    setText("\u2588");
    // Label quads wind clockwise with y up, as 2D effects draw them: no culling.
    Pass* pass = makePass("label", "transparent");
    pass->setCullMode(GL_NONE);
    label->setEffect(makeVariant(makeEffect({pass})));
    label->render();
    ASSERT_EQ(assembler->getIACount(), 1u);
    device()->resetDrawCalls();
    flow->render(node, 1.0f / 60);
    EXPECT_EQ(device()->getDrawCalls(), 1u);

    const Pixel centre = readPixel(kSize / 2, kSize / 2);
    EXPECT_GT(centre[1], 200) << int(centre[1]);
    EXPECT_LT(centre[0], 30);
    EXPECT_EQ(readPixel(1, 1)[1], 0);
    EXPECT_EQ(readPixel(kSize - 2, kSize / 2)[1], 0);
    flow.reset();
    forward->release();
}

} // namespace
} // namespace keeltest
