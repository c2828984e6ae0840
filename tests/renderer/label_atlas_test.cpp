// Glyph atlases: packing, page roll-over, sharing, the bounds on pages and
// on new glyphs per layout, and the label atlas cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/label/FontAtlas.h"
#include "renderer/label/TTFLabelAtlas.h"
#include "support/LabelText.h"

namespace keeltest {
namespace {

using keel::FontAtlas;
using keel::FontAtlasFrame;
using keel::FontFreeType;
using keel::LabelLayoutBlock;
using keel::Rect;
using keel::TTFLabelAtlas;
using keel::TTFLabelAtlasCache;

const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";

// A w x h glyph whose every pixel is `value`.
FontFreeType::RenderedGlyph glyphOf(int32_t w, int32_t h, uint8_t value = 200) {
    FontFreeType::RenderedGlyph glyph;
    glyph.width = w;
    glyph.height = h;
    glyph.pixels.assign(static_cast<size_t>(w) * h, value);
    glyph.rect = Rect(1, -static_cast<float>(h), static_cast<float>(w), static_cast<float>(h));
    glyph.advance = w + 1;
    return glyph;
}

Rect placedRect(const FontAtlas::GlyphEntry& entry, float pageSize) {
    const Rect& t = entry.textureRect;
    return Rect(t.origin.x * pageSize + 0.5f, t.origin.y * pageSize + 0.5f, t.size.width * pageSize - 1,
                t.size.height * pageSize - 1);
}

TEST(LabelAtlas, GlyphsArePackedInRowsWithTwoPixelGaps) {
    FontAtlas atlas(1, 64, 64, false);
    atlas.init();
    // Three glyphs fill the first row; the fourth opens a row below the tallest.
    const std::vector<std::pair<uint32_t, FontFreeType::RenderedGlyph>> glyphs = {
        {'a', glyphOf(20, 10)}, {'b', glyphOf(18, 14)}, {'c', glyphOf(16, 6)}, {'d', glyphOf(10, 8)}};
    for (const auto& g : glyphs) {
        ASSERT_TRUE(atlas.addLetter(g.first, g.second));
    }
    const std::vector<Rect> expected = {{2, 2, 20, 10}, {24, 2, 18, 14}, {44, 2, 16, 6}, {2, 18, 10, 8}};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const FontAtlas::GlyphEntry* entry = atlas.getLetter(glyphs[i].first, nullptr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(placedRect(*entry, 64), expected[i]) << i;
        EXPECT_EQ(entry->pageIndex, 0);
        EXPECT_TRUE(entry->valid);
    }
    // Texture rectangles reach half a pixel past the glyph on each side.
    const FontAtlas::GlyphEntry* b = atlas.getLetter('b', nullptr);
    EXPECT_FLOAT_EQ(b->textureRect.origin.x, 23.5f / 64);
    EXPECT_FLOAT_EQ(b->textureRect.size.height, 15.0f / 64);
    EXPECT_EQ(b->advance, 19);
    // The pixels landed where the rectangles say, the gaps stayed empty.
    const std::vector<uint8_t>& pixels = atlas.getFrame(0)->getPixels();
    EXPECT_EQ(pixels[2 * 64 + 24], 200);
    EXPECT_EQ(pixels[2 * 64 + 23], 0);
    EXPECT_EQ(pixels[15 * 64 + 24], 200);
    EXPECT_EQ(pixels[16 * 64 + 24], 0);
    EXPECT_EQ(pixels[18 * 64 + 2], 200);
    // A code point already present keeps its place.
    EXPECT_TRUE(atlas.addLetter('a', glyphOf(5, 5)));
    EXPECT_EQ(placedRect(*atlas.getLetter('a', nullptr), 64), expected[0]);
}

TEST(LabelAtlas, AFullPageIsKeptAndLaterGlyphsGoToTheNextPage) {
    FontAtlas atlas(1, 32, 32, false);
    atlas.init();
    ASSERT_TRUE(atlas.addLetter('a', glyphOf(26, 26, 11)));
    ASSERT_TRUE(atlas.addLetter('b', glyphOf(10, 10, 22)));
    EXPECT_EQ(atlas.getPageCount(), 2);
    const FontAtlas::GlyphEntry* b = atlas.getLetter('b', nullptr);
    EXPECT_EQ(b->pageIndex, 1);
    // Relative to page 1, at its first place.
    EXPECT_EQ(placedRect(*b, 32), Rect(2, 2, 10, 10));
    EXPECT_EQ(atlas.getFrame(0)->getPixels()[2 * 32 + 2], 11);
    EXPECT_EQ(atlas.getFrame(1)->getPixels()[2 * 32 + 2], 22);
    EXPECT_EQ(atlas.getFrame(2), nullptr);
    EXPECT_EQ(atlas.getFrame(-1), nullptr);
}

// A glyph that no page can hold is dropped without starting pages: a
// stream of them never retires the page in use.
TEST(LabelAtlas, AGlyphTooLargeForAnyPageRetiresNoPage) {
    FontAtlas atlas(1, 32, 32, false);
    atlas.init();
    ASSERT_TRUE(atlas.addLetter('a', glyphOf(4, 4)));
    for (uint32_t c = 1000; c < 1100; ++c) {
        EXPECT_FALSE(atlas.addLetter(c, glyphOf(31, 8)));
        EXPECT_FALSE(atlas.addLetter(c + 1000, glyphOf(8, 29)));
    }
    EXPECT_EQ(atlas.getPageCount(), 1);
    // Largest that fits an empty page: 30 wide (gaps of 2), 28 high (the row below the margin).
    EXPECT_TRUE(atlas.addLetter('b', glyphOf(30, 28)));
    EXPECT_EQ(atlas.getPageCount(), 2);
    EXPECT_TRUE(atlas.addLetter('c', glyphOf(4, 4)));
    EXPECT_EQ(atlas.getPageCount(), 3);
}

TEST(LabelAtlas, GlyphsWithFewerBytesThanTheirSizeAreRefused) {
    FontAtlas atlas(1, 64, 64, false);
    atlas.init();
    FontFreeType::RenderedGlyph shortGlyph = glyphOf(10, 10);
    shortGlyph.pixels.resize(99);
    EXPECT_FALSE(atlas.addLetter('a', shortGlyph));
    FontFreeType::RenderedGlyph otherMode = glyphOf(10, 10);
    otherMode.pixelMode = 3;
    EXPECT_FALSE(atlas.addLetter('b', otherMode));
    EXPECT_EQ(atlas.getPageCount(), 1);
    EXPECT_EQ(atlas.getLetter('a', nullptr), nullptr);
}

TEST(LabelAtlas, FrameReportsTheRegionToUpload) {
    FontAtlasFrame frame;
    frame.reinit(1, 64, 64);
    EXPECT_FALSE(frame.isDirty());
    Rect placed;
    const std::vector<uint8_t> pixels(12 * 5, 7);
    EXPECT_FALSE(frame.append(12, 5, pixels, &placed));
    EXPECT_EQ(frame.getDirtyRegion(), Rect(2, 2, 12, 5));
    EXPECT_FALSE(frame.append(50, 5, std::vector<uint8_t>(250, 1), &placed));
    EXPECT_EQ(placed, Rect(2, 9, 50, 5));
    EXPECT_EQ(frame.getDirtyRegion(), Rect(2, 2, 50, 12));
    EXPECT_TRUE(frame.isDirty());
    // Two-byte pixels (mode 0) copy two bytes per pixel.
    FontAtlasFrame wide;
    wide.reinit(0, 16, 16);
    EXPECT_EQ(wide.getPixels().size(), 16u * 16 * 2);
    EXPECT_FALSE(wide.append(2, 1, {1, 2, 3, 4}, &placed));
    EXPECT_EQ(wide.getPixels()[(2 * 16 + 2) * 2 + 3], 4);
    EXPECT_EQ(FontAtlasFrame::bytesPerPixel(2), 3);
    EXPECT_EQ(FontAtlasFrame::bytesPerPixel(7), 0);
}

// Every code point the font lacks shows its missing glyph, placed once.
TEST(LabelAtlas, CodePointsSharingAGlyphShareItsPlace) {
    FontFreeType font(kFontDir + "DejaVuSansMono.ttf", 20);
    ASSERT_TRUE(font.loadFont());
    FontAtlas atlas(1, 256, 256, false);
    atlas.init();
    std::u32string missing;
    for (char32_t c = 0xF0000; c < 0xF0000 + 500; ++c) {
        missing.push_back(c);
    }
    atlas.prepareLetters(U"ab" + missing, &font);
    EXPECT_EQ(atlas.getPageCount(), 1);
    const FontAtlas::GlyphEntry* first = atlas.getLetter(0xF0000, &font);
    const FontAtlas::GlyphEntry* last = atlas.getLetter(0xF0000 + 499, &font);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->textureRect, last->textureRect);
    EXPECT_NE(first->textureRect, atlas.getLetter('a', &font)->textureRect);
}

// Eight pages of one glyph each. A page a layout holds, or one the current
// pass has used, is never reused; of the others the one used longest ago
// is emptied for the next glyph, and the glyphs it had are dropped.
TEST(LabelAtlas, AFullAtlasReusesTheLeastRecentlyUsedPageNoLayoutHolds) {
    FontAtlas atlas(1, 32, 32, false);
    atlas.init();
    atlas.beginLayout();
    const std::u32string first = U"abcdefgh";
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_TRUE(atlas.addLetter(first[i], glyphOf(20, 20, static_cast<uint8_t>(10 + i))));
    }
    ASSERT_EQ(atlas.getPageCount(), FontAtlas::kMaxPages);
    // Pages 4 to 7 last used in the order g, e, h, f, one pass each.
    for (char32_t c : std::u32string(U"gehf")) {
        atlas.beginLayout();
        ASSERT_NE(atlas.getLetter(c, nullptr), nullptr);
    }
    atlas.beginLayout();
    const std::vector<int32_t> held = {0, 1, 2, 3};
    atlas.holdPages(held);
    const std::vector<std::pair<char32_t, int32_t>> placed = {{'i', 6}, {'j', 4}, {'k', 7}, {'l', 5}};
    for (const auto& p : placed) {
        ASSERT_TRUE(atlas.addLetter(p.first, glyphOf(20, 20, 99)));
        EXPECT_EQ(atlas.getLetter(p.first, nullptr)->pageIndex, p.second);
    }
    EXPECT_EQ(atlas.getPageCount(), FontAtlas::kMaxPages);
    for (char32_t c : std::u32string(U"efgh")) {
        EXPECT_EQ(atlas.getLetter(c, nullptr), nullptr);
    }
    for (char32_t c : std::u32string(U"abcd")) {
        ASSERT_NE(atlas.getLetter(c, nullptr), nullptr);
        EXPECT_EQ(atlas.getLetter(c, nullptr)->pageIndex, static_cast<int32_t>(c - 'a'));
    }
    // A reused page was emptied first: g's pixels beside the new glyph are gone.
    FontAtlasFrame* reused = atlas.getFrame(6);
    EXPECT_EQ(reused->getPixels()[2 * 32 + 2], 99);
    EXPECT_EQ(reused->getPixels()[2 * 32 + 23], 0);
    EXPECT_EQ(atlas.getFrame(0)->getPixels()[2 * 32 + 2], 10);

    // Every page is held or used by this pass: the glyph is left out,
    // reported once.
    EXPECT_FALSE(atlas.addLetter('m', glyphOf(20, 20)));
    EXPECT_TRUE(atlas.isLayoutOutOfRoom());
    EXPECT_EQ(atlas.getLetter('m', nullptr), nullptr);
    EXPECT_TRUE(atlas.takeOutOfRoomReport());
    EXPECT_FALSE(atlas.takeOutOfRoomReport());

    // Once let go, a held page can be reused by a later pass.
    atlas.releasePages(held);
    EXPECT_EQ(atlas.getPageHolds(0), 0);
    atlas.beginLayout();
    EXPECT_FALSE(atlas.isLayoutOutOfRoom());
    ASSERT_TRUE(atlas.addLetter('m', glyphOf(20, 20)));
    EXPECT_EQ(atlas.getPageCount(), FontAtlas::kMaxPages);
    int32_t kept = 0;
    for (char32_t c : std::u32string(U"abcdijkl")) {
        kept += atlas.getLetter(c, nullptr) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(kept, 7);
}

// A pass renders a bounded share of new glyphs (by count for small plain
// glyphs, by cost for distance fields). The rest are left out without being
// remembered and come with the next passes; no glyph is rendered twice.
TEST(LabelAtlas, EachPassRendersABoundedShareOfNewGlyphs) {
    struct Case {
        bool distanceField;
        float size;
        size_t glyphs;
    };
    const Case cases[] = {{false, 12, 1100}, {true, 48, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distanceField ? "distance field" : "plain");
        FontFreeType font(kFontDir + "DejaVuSans.ttf", c.size);
        ASSERT_TRUE(font.loadFont());
        const std::u32string text = distinctGlyphs(font, c.glyphs);
        ASSERT_EQ(text.size(), c.glyphs);
        FontAtlas atlas(1, 1024, 1024, c.distanceField);
        atlas.init();
        atlas.beginLayout();
        atlas.prepareLetters(text, &font);
        EXPECT_TRUE(atlas.isLayoutCut());
        EXPECT_FALSE(atlas.isLayoutOutOfRoom());
        const int64_t firstShare = atlas.getRenderedGlyphCount();
        EXPECT_LE(firstShare, FontAtlas::kMaxNewGlyphsPerLayout);
        EXPECT_LT(firstShare, static_cast<int64_t>(c.glyphs));
        EXPECT_EQ(atlas.getLetterCount(), static_cast<size_t>(firstShare));
        // Letters left out are not asked of FreeType again in the same pass.
        EXPECT_EQ(atlas.getLetter(text.back(), &font), nullptr);
        EXPECT_EQ(atlas.getRenderedGlyphCount(), firstShare);

        int32_t passes = 1;
        while (atlas.isLayoutCut() && passes < 10) {
            atlas.beginLayout();
            atlas.prepareLetters(text, &font);
            ++passes;
        }
        EXPECT_FALSE(atlas.isLayoutCut());
        EXPECT_GE(passes, 2);
        EXPECT_EQ(atlas.getRenderedGlyphCount(), static_cast<int64_t>(c.glyphs));
        EXPECT_EQ(atlas.getLetterCount(), c.glyphs);
        EXPECT_NE(atlas.getLetter(text.back(), nullptr), nullptr);
    }
}

LabelLayoutBlock blockOf(std::vector<uint8_t>& bytes, float outline, uint8_t distanceField) {
    bytes.assign(LabelLayoutBlock::kSize, 0);
    std::memcpy(bytes.data() + 4, &outline, 4);
    bytes[53] = distanceField;
    return LabelLayoutBlock(bytes.data(), bytes.size());
}

TEST(LabelAtlasCache, LabelsWithTheSameFontSizeAndFieldShareOneAtlas) {
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    const std::string path = kFontDir + "DejaVuSans.ttf";
    std::vector<uint8_t> plainBytes, outlineBytes, switch2Bytes, switch1Bytes;
    const LabelLayoutBlock plain = blockOf(plainBytes, 0, 0);
    const LabelLayoutBlock outline = blockOf(outlineBytes, 2, 0);
    const LabelLayoutBlock switch2 = blockOf(switch2Bytes, 0, 2);
    const LabelLayoutBlock switch1 = blockOf(switch1Bytes, 0, 1);

    auto first = cache->load(path, plain, 24.7f);
    auto second = cache->load(path, plain, 24.2f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getFontSize(), 24);
    EXPECT_FALSE(first->isDistanceField());

    auto outlined = cache->load(path, outline, 24);
    ASSERT_NE(outlined, nullptr);
    EXPECT_NE(outlined, first);
    EXPECT_TRUE(outlined->isDistanceField());
    EXPECT_EQ(cache->load(path, switch1, 24), outlined);
    // Only bit 0 of the switch counts, for the key as for the atlas.
    EXPECT_EQ(cache->load(path, switch2, 24), first);
    EXPECT_NE(cache->load(path, plain, 25), first);

    EXPECT_EQ(TTFLabelAtlasCache::keyFor(path, true, 24), "s:24/sdf:1/p:" + path);
}

// Large labels are drawn scaled from a capped raster; distance fields from
// a smaller one.
TEST(LabelAtlasCache, RasterSizesAreCappedAndDistanceFieldsSmaller) {
    struct Case {
        float rasterSize;
        float outline;
        float expected;
    };
    const Case cases[] = {{20, 0, 20}, {1000, 0, 256}, {20, 2, 20}, {1024, 2, 48}, {48.9f, 2, 48}, {47.9f, 2, 47}};
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        auto atlas = cache->load(kFontDir + "DejaVuSans.ttf", blockOf(bytes, c.outline, 0), c.rasterSize);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getFontSize(), c.expected) << c.rasterSize << " " << c.outline;
        EXPECT_EQ(atlas->isDistanceField(), c.outline > 0);
    }
}

TEST(LabelAtlasCache, AnAtlasNoLabelUsesIsBuiltAnewAndItsEntryDropped) {
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    const std::string path = kFontDir + "DejaVuSerif.ttf";
    std::vector<uint8_t> bytes;
    const LabelLayoutBlock block = blockOf(bytes, 0, 0);
    const size_t before = cache->getEntryCount();
    std::weak_ptr<TTFLabelAtlas> gone;
    for (int size = 10; size < 40; ++size) {
        auto atlas = cache->load(path, block, static_cast<float>(size));
        ASSERT_NE(atlas, nullptr);
        gone = atlas;
    }
    EXPECT_TRUE(gone.expired());
    // Expired entries go as new ones come: one of the thirty is left.
    EXPECT_LE(cache->getEntryCount(), before + 1);
    auto again = cache->load(path, block, 39);
    ASSERT_NE(again, nullptr);
    EXPECT_LE(cache->getEntryCount(), before + 1);
}

TEST(LabelAtlasCache, FontsThatCannotLoadAndBadBlocksGiveNoAtlas) {
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    std::vector<uint8_t> bytes;
    const LabelLayoutBlock block = blockOf(bytes, 0, 0);
    EXPECT_EQ(cache->load("/nonexistent/font.ttf", block, 20), nullptr);
    EXPECT_EQ(cache->load(kFontDir + "DejaVuSans.ttf", LabelLayoutBlock(bytes.data(), 59), 20), nullptr);
    EXPECT_EQ(cache->load(kFontDir + "DejaVuSans.ttf", LabelLayoutBlock(), 20), nullptr);
    // Raster sizes are whole pixels within 1 .. 256, NaN too.
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(0.5f), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(-3), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(std::nanf("")), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(1e30f), 256);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(31.9f), 31);
}

} // namespace
} // namespace keeltest
