// Label glyphs and layout. First-time glyphs (rendered by FreeType and
// placed in an atlas page, plain and as distance fields) beside FreeType's
// raster time alone for the same glyphs; the first layout of labels whose
// glyphs are huge (a thousand letters at size 1000, thirteen outlined
// letters at size 1024), which the atlas bounds keep short; and a
// 200-character label laid out again with a warm atlas, as a label whose
// text changes every frame, alone and with its quads assembled into the
// label node's custom assembler (buffers uploaded) on a headless GL context.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/AutoreleasePool.h"
#include "platform/linux/KLEAGLView.h"
#include "renderer/core/Effect.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/label/FontAtlas.h"
#include "renderer/label/FontFreeType.h"
#include "renderer/label/LabelLayout.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "support/HeadlessRenderer.h"

namespace {

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 32;

// Printable ASCII and Latin-1: 190 glyphs the font has.
std::u32string glyphSet() {
    std::u32string text;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        text.push_back(c);
    }
    for (char32_t c = 0xA1; c < 0x100; ++c) {
        text.push_back(c);
    }
    return text;
}

void BM_FreeTypeRasterOnly(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont.c_str(), 0, &face) != 0 ||
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(kSize * 64), static_cast<FT_F26Dot6>(kSize * 64), 72, 72) != 0) {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    const std::u32string glyphs = glyphSet();
    for (auto _ : state) {
        for (char32_t c : glyphs) {
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRasterOnly);

// Each iteration starts an empty atlas (not timed) and adds every glyph.
void firstTimeGlyphs(benchmark::State& state, bool distanceField) {
    keel::FontFreeType font(kFont, kSize);
    if (!font.loadFont()) {
        state.SkipWithError("the font does not load");
        return;
    }
    const std::u32string glyphs = glyphSet();
    for (auto _ : state) {
        state.PauseTiming();
        auto atlas = std::make_unique<keel::FontAtlas>(1, 1024, 1024, distanceField);
        atlas->init();
        state.ResumeTiming();
        // As many passes as the atlas's share of new glyphs per layout needs.
        do {
            atlas->beginLayout();
            atlas->prepareLetters(glyphs, &font);
        } while (atlas->isLayoutCut());
        benchmark::DoNotOptimize(atlas->getLetterCount());
        state.PauseTiming();
        atlas.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs.size()));
}

void BM_FirstTimeGlyphPlain(benchmark::State& state) {
    firstTimeGlyphs(state, false);
}
BENCHMARK(BM_FirstTimeGlyphPlain);

void BM_FirstTimeGlyphDistanceField(benchmark::State& state) {
    firstTimeGlyphs(state, true);
}
BENCHMARK(BM_FirstTimeGlyphDistanceField);

// A 200-character label in a 400 x 300 area, wrapping (resize height).
keel::LabelLayoutBlock labelBlock(float outline = 0) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(keel::LabelLayoutBlock::kSize, 0);
    const float floats[] = {36, outline, 0, 400, 300, 0.5f, 0.5f};
    std::memcpy(bytes->data(), floats, sizeof(floats));
    const int32_t noShadow = -1;
    std::memcpy(bytes->data() + 36, &noShadow, 4);
    (*bytes)[56] = 1;
    (*bytes)[57] = 1;
    (*bytes)[58] = keel::LabelLayoutBlock::kResizeHeight;
    return keel::LabelLayoutBlock(bytes->data(), bytes->size(), bytes);
}

std::string labelText() {
    std::string text;
    const std::string words = "The quick brown fox jumps over the lazy dog. ";
    while (text.size() < 200) {
        text += words;
    }
    text.resize(200);
    return text;
}

// The first layout of a label on a fresh atlas (the last label on an atlas
// takes it along when it goes).
void firstLayout(benchmark::State& state, const std::string& text, float size, float outline) {
    for (auto _ : state) {
        keel::LabelLayout layout;
        if (!layout.init(kFont, text, size, 0, labelBlock(outline))) {
            state.SkipWithError("the font does not load");
            return;
        }
        benchmark::DoNotOptimize(layout.getLines().data());
    }
}

void BM_FirstLayoutThousandLettersAtSize1000(benchmark::State& state) {
    std::string text;
    for (char32_t c = 0x100; c < 0x100 + 1000; ++c) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    firstLayout(state, text, 1000, 0);
}
BENCHMARK(BM_FirstLayoutThousandLettersAtSize1000)->Unit(benchmark::kMillisecond);

void BM_FirstLayoutThirteenOutlinedLettersAtSize1024(benchmark::State& state) {
    firstLayout(state, "abcdefghijklm", 1024, 2);
}
BENCHMARK(BM_FirstLayoutThirteenOutlinedLettersAtSize1024)->Unit(benchmark::kMillisecond);

// Laid out again each frame with every glyph already in the atlas.
void BM_Layout200CharactersWarmAtlas(benchmark::State& state) {
    const std::string text = labelText();
    keel::LabelLayout layout;
    if (!layout.init(kFont, text, kSize, 0, labelBlock())) {
        state.SkipWithError("the font does not load");
        return;
    }
    for (auto _ : state) {
        layout.updateContent(text, true);
        benchmark::DoNotOptimize(layout.getLines().data());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Layout200CharactersWarmAtlas);

// The same, then its quads written into the custom assembler and uploaded,
// as the label renderer does for a text change: the whole per-frame cost.
void BM_LayoutAndAssemble200CharactersWarmAtlas(benchmark::State& state) {
    using namespace keel::renderer;
    std::unique_ptr<KLEAGLView> view = keelbench::openHeadlessView(64);
    if (view == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    DeviceGraphics::getInstance();
    keel::AutoreleasePool pool("label bench");

    auto* effect = keelbench::onePassEffect("label", "transparent");
    auto* variant = new EffectVariant(effect);
    auto* assembler = new CustomAssembler();

    const std::string text = labelText();
    {
        keel::LabelLayout layout;
        if (!layout.init(kFont, text, kSize, 0, labelBlock())) {
            state.SkipWithError("the font does not load");
        } else {
            layout.fillAssembler(assembler, variant);
            for (auto _ : state) {
                layout.updateContent(text, true);
                layout.fillAssembler(assembler, variant);
                benchmark::DoNotOptimize(assembler->getIACount());
            }
            state.SetItemsProcessed(state.iterations() * 200);
        }
    }
    assembler->release();
    variant->release();
    effect->release();
}
BENCHMARK(BM_LayoutAndAssemble200CharactersWarmAtlas);

} // namespace
