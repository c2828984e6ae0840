// Glyph atlases: packing, page roll-over, sharing, and the label atlas cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/label/FontAtlas.h"
#include "renderer/label/TTFLabelAtlas.h"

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
    // Raster sizes are whole pixels within 1 .. 1024, NaN too.
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(0.5f), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(-3), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(std::nanf("")), 1);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(1e30f), 1024);
    EXPECT_EQ(TTFLabelAtlasCache::rasterSizeOf(31.9f), 31);
}

} // namespace
} // namespace keeltest
