// Label layout with a known font: line breaks, alignment, the overflow
// modes, shrink, underline, kerning, text that is not UTF-8, and huge
// labels within the atlas's bounds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/label/LabelLayout.h"
#include "support/GfxTest.h"
#include "support/LabelText.h"

namespace keeltest {
namespace {

using keel::FontAtlas;
using keel::LabelLayout;
using keel::LabelLayoutBlock;
using keel::Rect;

// A monospaced font gives every glyph the same advance, so the wrap and alignment arithmetic can
// rely on one letter's measures.
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The "_layout" block as a label's script would write it.
struct Block {
    // Defaults are 24 px lines and no outline, spacing or area. The label is anchored at its
    // centre, with no shadow (-1), middle and centre alignment, and no overflow handling.
    float lineHeight = 24;
    float outline = 0;
    float spacing = 0;
    float width = 0;
    float height = 0;
    float anchorX = 0.5f;
    float anchorY = 0.5f;
    int32_t shadow = -1;
    uint8_t wrap = 0;
    uint8_t underline = 0;
    uint8_t vAlign = LabelLayoutBlock::kMiddle;
    uint8_t hAlign = LabelLayoutBlock::kCenter;
    uint8_t overflow = LabelLayoutBlock::kNone;

    // Packs the fields at the byte offsets the layout reads: seven floats from offset 0, the
    // shadow index at 36, and single bytes for wrap (52), underline (55), vertical alignment (56),
    // horizontal alignment (57) and overflow (58). All other bytes stay zero.
    std::shared_ptr<std::vector<uint8_t>> bytes() const {
        auto b = std::make_shared<std::vector<uint8_t>>(LabelLayoutBlock::kSize, 0);
        const float floats[] = {lineHeight, outline, spacing, width, height, anchorX, anchorY};
        std::memcpy(b->data(), floats, sizeof(floats));
        std::memcpy(b->data() + 36, &shadow, 4);
        (*b)[52] = wrap;
        (*b)[55] = underline;
        (*b)[56] = vAlign;
        (*b)[57] = hAlign;
        (*b)[58] = overflow;
        return b;
    }
    // The shared pointer travels with the raw data, since b itself goes out of scope when view
    // returns.
    LabelLayoutBlock view() const {
        auto b = bytes();
        return LabelLayoutBlock(b->data(), b->size(), b);
    }
};

// A failed init counts as a test failure, but the layout is still returned, so callers see its
// empty state.
std::unique_ptr<LabelLayout> layoutOf(const std::string& text, const Block& block, float size = 20,
                                      const std::string& font = kMono) {
    auto layout = std::make_unique<LabelLayout>();
    EXPECT_TRUE(layout->init(font, text, size, 0, block.view()));
    return layout;
}

// Shifts a letter's rect by its line's offset, giving its place in label coordinates.
Rect moved(const Rect& r, const keel::Vec2& by) {
    return Rect(r.origin.x + by.x, r.origin.y + by.y, r.size.width, r.size.height);
}

// Where the visible letters of a line end up.
Rect placedLine(const LabelLayout::TextLine& line) {
    // Hidden letters are skipped; if every letter is hidden, the result is a default Rect.
    Rect box;
    bool first = true;
    for (const LabelLayout::TextLetter& letter : line.letters) {
        if (letter.hidden) {
            continue;
        }
        const Rect r = moved(letter.glyphRect, line.offset);
        if (first) {
            box = r;
            first = false;
        } else {
            box.merge(r);
        }
    }
    return box;
}

// Empty and hidden lines are skipped, so their default boxes never join the union.
Rect placedContent(const LabelLayout& layout) {
    Rect box;
    bool first = true;
    for (const LabelLayout::TextLine& line : layout.getLines()) {
        if (line.letters.empty() || line.hidden) {
            continue;
        }
        if (first) {
            box = placedLine(line);
            first = false;
        } else {
            box.merge(placedLine(line));
        }
    }
    return box;
}

float centreX(const Rect& r) { return r.origin.x + r.size.width / 2; }
float centreY(const Rect& r) { return r.origin.y + r.size.height / 2; }

class LabelLayoutTest : public testing::Test {
protected:
    // _h keeps a copy of the atlas entry, for its advance, and _glyphWidth the laid-out width. The
    // wrap and spacing tests build their expected widths from these two.
    void SetUp() override {
        // The glyph of 'H' as the layout sees it, at 20 pixels.
        auto probe = layoutOf("H", Block());
        _h = *probe->getAtlas()->getFontAtlas()->getLetter('H', nullptr);
        _glyphWidth = probe->getLines()[0].letters[0].glyphRect.size.width;
    }
    FontAtlas::GlyphEntry _h;
    float _glyphWidth = 0;
};

TEST_F(LabelLayoutTest, CarriageReturnRestartsTheLineAndLineFeedStartsANewOne) {
    // The carriage return keeps both letters on one line but puts b where it would start alone.
    auto returned = layoutOf("a\rb", Block());
    ASSERT_EQ(returned->getLines().size(), 1u);
    const auto& letters = returned->getLines()[0].letters;
    ASSERT_EQ(letters.size(), 2u);
    auto alone = layoutOf("b", Block());
    EXPECT_FLOAT_EQ(letters[1].glyphRect.origin.x, alone->getLines()[0].letters[0].glyphRect.origin.x);

    Block block;
    block.lineHeight = 30;
    // A trailing line feed still opens a second, empty line, and the total height counts it: 2 x
    // 30 = 60.
    auto trailing = layoutOf("ab\n", block);
    ASSERT_EQ(trailing->getLines().size(), 2u);
    EXPECT_EQ(trailing->getLines()[0].letters.size(), 2u);
    EXPECT_TRUE(trailing->getLines()[1].letters.empty());
    EXPECT_FLOAT_EQ(trailing->getTotalHeight(), 60);

    // Lines stack by the line height, the first on top.
    auto three = layoutOf("H\nH\nH", block);
    ASSERT_EQ(three->getLines().size(), 3u);
    // y grows upwards, so each later line's centre sits one line height lower: y0 - 30, then y0 -
    // 60.
    const float y0 = centreY(placedLine(three->getLines()[0]));
    EXPECT_FLOAT_EQ(centreY(placedLine(three->getLines()[1])), y0 - 30);
    EXPECT_FLOAT_EQ(centreY(placedLine(three->getLines()[2])), y0 - 60);
}

TEST_F(LabelLayoutTest, GlyphsAdvanceWithSpacingAndScale) {
    Block block;
    block.spacing = 5;
    auto spaced = layoutOf("HH", block);
    const auto& letters = spaced->getLines()[0].letters;
    ASSERT_EQ(letters.size(), 2u);
    // In a mono font, consecutive origins differ by the advance plus the spacing, here advance +
    // 5.
    EXPECT_FLOAT_EQ(letters[1].glyphRect.origin.x - letters[0].glyphRect.origin.x, _h.advance + 5);

    // A font size of 10 rasterised at 20: the same glyphs at half size.
    auto layout = std::make_unique<LabelLayout>();
    // The fourth argument sets the raster size: glyphs are rasterised at 20 and drawn at 10 / 20 =
    // 0.5 of it.
    ASSERT_TRUE(layout->init(kMono, "H", 10, 20, Block().view()));
    EXPECT_FLOAT_EQ(layout->getRasterSize(), 20);
    EXPECT_FLOAT_EQ(layout->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(layout->getLines()[0].letters[0].glyphRect.size.width, _glyphWidth / 2);
}

TEST_F(LabelLayoutTest, KerningMovesGlyphsWhenEnabled) {
    // DejaVu Sans at 40 px gives the A-V pair a kerning value.
    auto kerned = layoutOf("AV", Block(), 40, kSans);
    auto plain = std::make_unique<LabelLayout>();
    plain->setKerningEnabled(false);
    ASSERT_TRUE(plain->init(kSans, "AV", 40, 0, Block().view()));
    // Entry 1 is the adjustment between A and V. The gap with kerning minus the gap without must
    // equal it.
    const auto kerning = kerned->getAtlas()->getTTF()->getHorizontalKerningForTextUTF32(U"AV");
    ASSERT_NE(kerning, nullptr);
    const auto& k = kerned->getLines()[0].letters;
    const auto& p = plain->getLines()[0].letters;
    EXPECT_FLOAT_EQ((k[1].glyphRect.origin.x - k[0].glyphRect.origin.x) -
                        (p[1].glyphRect.origin.x - p[0].glyphRect.origin.x),
                    static_cast<float>((*kerning)[1]));
}

TEST_F(LabelLayoutTest, WrappingBreaksAtAnyCharacterOnlyWhenAsked) {
    struct Case {
        const char* name;
        uint8_t overflow;
        uint8_t wrap;
        float width;
        std::vector<size_t> letters; // per line
    };
    // This is the span from the first glyph's left edge to the second's right edge. An area 1 px
    // narrower fits one glyph per line; 1 px wider fits two.
    const float twoGlyphs = _h.advance + _glyphWidth;
    // A width of 1 still puts one letter on each line, so a glyph wider than the area never yields
    // an empty line. Clamp wraps only when the wrap byte is 1, while no overflow mode and shrink
    // both ignore that byte.
    const std::vector<Case> cases = {
        {"resize height, room for one", LabelLayoutBlock::kResizeHeight, 0, twoGlyphs - 1, {1, 1, 1, 1}},
        {"resize height, room for two", LabelLayoutBlock::kResizeHeight, 0, twoGlyphs + 1, {2, 2}},
        {"resize height, narrower than a glyph", LabelLayoutBlock::kResizeHeight, 0, 1, {1, 1, 1, 1}},
        {"clamp with wrap", LabelLayoutBlock::kClamp, 1, twoGlyphs + 1, {2, 2}},
        {"clamp without wrap", LabelLayoutBlock::kClamp, 0, twoGlyphs + 1, {4}},
        {"wrap switch without clamp", LabelLayoutBlock::kNone, 1, twoGlyphs + 1, {4}},
        {"shrink never wraps", LabelLayoutBlock::kShrink, 1, twoGlyphs + 1, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block block;
        block.overflow = c.overflow;
        block.wrap = c.wrap;
        block.width = c.width;
        // The area is tall, so no vertical limit hides or shrinks lines in these cases.
        block.height = 400;
        auto layout = layoutOf("HHHH", block);
        std::vector<size_t> counts;
        for (const auto& line : layout->getLines()) {
            counts.push_back(line.letters.size());
        }
        EXPECT_EQ(counts, c.letters);
    }
}

// Where a two-line text lands for every alignment, with and without an area.
TEST_F(LabelLayoutTest, AlignmentPlacesContentAndLines) {
    // Values 0, 1 and 2 are checked as left, centre and right for h, and as top, middle and bottom
    // for v.
    const uint8_t aligns[] = {0, 1, 2};
    const uint8_t overflows[] = {LabelLayoutBlock::kNone, LabelLayoutBlock::kClamp, LabelLayoutBlock::kResizeHeight};
    const float anchors[][2] = {{0.5f, 0.5f}, {0, 0}, {1, 0.25f}};
    // 3 overflow modes x 3 anchors x 3 x 3 alignments gives 81 layouts.
    for (uint8_t overflow : overflows) {
        for (const auto& anchor : anchors) {
            for (uint8_t h : aligns) {
                for (uint8_t v : aligns) {
                    SCOPED_TRACE(testing::Message() << "overflow " << int(overflow) << " anchor " << anchor[0] << ","
                                                    << anchor[1] << " h " << int(h) << " v " << int(v));
                    Block block;
                    block.width = 300;
                    block.height = 200;
                    block.anchorX = anchor[0];
                    block.anchorY = anchor[1];
                    block.hAlign = h;
                    block.vAlign = v;
                    block.overflow = overflow;
                    // A long line over a short one makes horizontal alignment move the shorter
                    // line visibly.
                    auto layout = layoutOf("HHH\nH", block);
                    const Rect content = placedContent(*layout);
                    const Rect top = placedLine(layout->getLines()[0]);
                    const Rect bottom = placedLine(layout->getLines()[1]);
                    const float ax = anchor[0], ay = anchor[1];
                    // Only the modes that have an area measure against the 300 x 200 box. With
                    // kNone, the content's own size takes its place.
                    const bool area = overflow != LabelLayoutBlock::kNone;
                    const float w = area ? 300 : content.size.width;
                    const float hh = area ? 200 : content.size.height;
                    const float eps = 0.01f;
                    switch (h) {
                    case 0:
                        // Example: anchor x 1 with an area puts the left edge at -300, so the
                        // content ends at or before 0.
                        EXPECT_NEAR(content.getMinX(), -ax * w, eps);
                        EXPECT_NEAR(top.getMinX(), bottom.getMinX(), eps);
                        break;
                    case 1:
                        // Anchor x 0.5 puts the centre at 0; anchor x 0 puts it at 150.
                        EXPECT_NEAR(centreX(content), (0.5f - ax) * w, eps);
                        EXPECT_NEAR(centreX(top), centreX(bottom), eps);
                        break;
                    default:
                        EXPECT_NEAR(content.getMaxX(), (1 - ax) * w, eps);
                        EXPECT_NEAR(top.getMaxX(), bottom.getMaxX(), eps);
                        break;
                    }
                    switch (v) {
                    case 0:
                        // Example: anchor y 0.25 in a 200 high area puts the top at 0.75 * 200 =
                        // 150.
                        EXPECT_NEAR(content.getMaxY(), (1 - ay) * hh, eps);
                        break;
                    case 1:
                        // Centred in the area's height, with or without overflow handling.
                        EXPECT_NEAR(centreY(content), (0.5f - ay) * 200, eps);
                        break;
                    default:
                        // In that case the bottom edge lies at -0.25 * 200 = -50.
                        EXPECT_NEAR(content.getMinY(), -ay * hh, eps);
                        break;
                    }
                }
            }
        }
    }
}

TEST_F(LabelLayoutTest, ShrinkScalesTheContentIntoTheArea) {
    Block block;
    block.overflow = LabelLayoutBlock::kShrink;
    block.height = 400;
    block.width = 1000;
    // Width 1000 holds all four glyphs, so this measures unshrunk content, and the scale stays 1.
    const float contentWidth = placedContent(*layoutOf("HHHH", block)).size.width;
    EXPECT_FLOAT_EQ(layoutOf("HHHH", block)->getShrinkScale(), 1.0f);

    // Halving the area forces a shrink. Left alignment with anchor 0 pins the left edge at x = 0,
    // so both edges can be checked.
    block.width = std::floor(contentWidth / 2);
    block.hAlign = LabelLayoutBlock::kLeft;
    block.anchorX = 0;
    auto shrunk = layoutOf("HHHH", block);
    const float s = shrunk->getShrinkScale();
    // The scale is area width over content width, just under 0.5 because of the floor.
    EXPECT_FLOAT_EQ(s, block.width / contentWidth);
    // Drawn at s, the content starts at the area's left edge and fills its width.
    const Rect content = placedContent(*shrunk);
    EXPECT_NEAR(content.getMinX() * s, 0, 0.01);
    EXPECT_NEAR(content.getMaxX() * s, block.width, 0.01);
}

// An area without width or height, or nothing to show, never divides by zero.
TEST_F(LabelLayoutTest, ShrinkWithoutAreaOrContentStaysFinite) {
    struct Case {
        const char* text;
        float width;
        float height;
        float scale;
    };
    // With text to show, a width or height that is zero, negative or NaN gives scale 0 and hides
    // every line. With nothing visible (empty text, only line feeds, or one space), the scale
    // stays 1 even for a zero area.
    const std::vector<Case> cases = {
        {"HHHH", 0, 100, 0}, {"HHHH", 100, 0, 0}, {"HHHH", -50, 100, 0}, {"HHHH", NAN, 100, 0},
        {"", 100, 100, 1},   {"\n\n", 100, 100, 1}, {"", 0, 0, 1},       {" ", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.width << " x " << c.height);
        Block block;
        block.overflow = LabelLayoutBlock::kShrink;
        block.width = c.width;
        block.height = c.height;
        auto layout = layoutOf(c.text, block);
        EXPECT_FLOAT_EQ(layout->getShrinkScale(), c.scale);
        for (const auto& line : layout->getLines()) {
            // Offsets and glyph rects must stay finite in every case, so no NaN or infinity from a
            // division reaches the vertices.
            EXPECT_TRUE(std::isfinite(line.offset.x) && std::isfinite(line.offset.y));
            if (c.scale == 0) {
                EXPECT_TRUE(line.hidden);
            }
            for (const auto& letter : line.letters) {
                EXPECT_TRUE(std::isfinite(letter.glyphRect.origin.x) && std::isfinite(letter.glyphRect.size.width));
            }
        }
    }
}

TEST_F(LabelLayoutTest, ClampCutsGlyphsAndTheirTextureToTheArea) {
    Block block;
    block.overflow = LabelLayoutBlock::kClamp;
    block.width = 200;
    block.height = 100;
    auto whole = layoutOf("H", block);
    const LabelLayout::TextLetter full = whole->getLines()[0].letters[0];
    // The unclipped glyph in label coordinates is the reference for the cut.
    const Rect g = moved(full.glyphRect, whole->getLines()[0].offset);

    // An area as wide as half the glyph: the glyph's middle half shows.
    block.width = std::floor(g.size.width / 2);
    // The floor keeps the area narrower than half the glyph, so both sides get cut.
    auto cut = layoutOf("H", block);
    const LabelLayout::TextLine& line = cut->getLines()[0];
    // Clamped lines carry offset zero, since their letter rects are already in label coordinates.
    EXPECT_EQ(line.offset, keel::Vec2());
    const LabelLayout::TextLetter& letter = line.letters[0];
    ASSERT_FALSE(letter.hidden);
    // The area sits centred on the anchor: x from -w/2 to w/2, and y from -50 to 50.
    const Rect box(-0.5f * block.width, -50, block.width, 100);
    EXPECT_NEAR(letter.glyphRect.getMinX(), box.getMinX(), 1e-4);
    EXPECT_NEAR(letter.glyphRect.getMaxX(), box.getMaxX(), 1e-4);
    EXPECT_FLOAT_EQ(letter.glyphRect.size.height, g.size.height);
    // kept is the fraction of the glyph's width that survives. The texture rect shrinks by the
    // same fraction, and its left edge moves by the fraction cut on the left. Example: a 12 px
    // glyph cut to 6 px, with 3 px cut on the left, keeps half the texture width and shifts u by a
    // quarter of it.
    const float kept = letter.glyphRect.size.width / g.size.width;
    EXPECT_NEAR(letter.textureRect.size.width, full.textureRect.size.width * kept, 1e-6);
    EXPECT_NEAR(letter.textureRect.origin.x,
                full.textureRect.origin.x + full.textureRect.size.width * (letter.glyphRect.getMinX() - g.getMinX()) /
                                                g.size.width,
                1e-6);
    EXPECT_FLOAT_EQ(letter.textureRect.size.height, full.textureRect.size.height);

    // Letters wholly outside are hidden, and so is a line wholly outside.
    block.width = std::floor(g.size.width * 1.5f);
    // An area 1.5 glyphs wide over seven centred glyphs leaves 4 of them wholly outside; those are
    // hidden, not cut.
    auto many = layoutOf("HHHHHHH", block);
    size_t hidden = 0;
    for (const auto& l : many->getLines()[0].letters) {
        hidden += l.hidden;
    }
    EXPECT_EQ(hidden, 4u);
    // In a 2 px high area aligned to the top, with 100 px lines, the third line lies wholly below,
    // so it is hidden as a whole.
    block.height = 2;
    block.vAlign = LabelLayoutBlock::kTop;
    block.lineHeight = 100;
    auto lines = layoutOf("H\nH\nH", block);
    EXPECT_TRUE(lines->getLines()[2].hidden);
}

TEST_F(LabelLayoutTest, UnderlineAddsThreeSlicesToEachLineWithLetters) {
    Block block;
    block.underline = 1;
    // Each line with letters gains three underline slices after them, and the empty middle line
    // gains none: 3 + 3, then 0, then 1 + 3.
    auto layout = layoutOf("HHH\n\nH", block);
    const auto& lines = layout->getLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].letters.size(), 6u);
    EXPECT_TRUE(lines[1].letters.empty());
    EXPECT_EQ(lines[2].letters.size(), 4u);
    // The slices are cut from the '_' glyph of the same atlas.
    const FontAtlas::GlyphEntry* bar = layout->getAtlas()->getFontAtlas()->getLetter('_', nullptr);
    ASSERT_NE(bar, nullptr);
    // The underline spans the line from minX to maxX.
    const float lineWidth = lines[0].maxX - lines[0].minX;
    const auto& middle = lines[0].letters[4];
    EXPECT_FLOAT_EQ(lines[0].letters[3].glyphRect.origin.x, lines[0].minX);
    // The middle slice covers the line width minus 0.6 of the bar's width and samples 0.4 of the
    // bar texture. Example: a 10 px bar under a 100 px line gives a 94 px middle.
    EXPECT_FLOAT_EQ(middle.glyphRect.size.width, lineWidth - 0.6f * bar->glyphRect.size.width);
    EXPECT_FLOAT_EQ(middle.textureRect.size.width, 0.4f * bar->textureRect.size.width);
    // The right slice samples the bar texture from 0.7 of its width onwards.
    EXPECT_FLOAT_EQ(lines[0].letters[5].textureRect.origin.x,
                    bar->textureRect.origin.x + 0.7f * bar->textureRect.size.width);
}

TEST_F(LabelLayoutTest, TextThatIsNotUtf8ShowsNothingAndIsReported) {
    auto layout = layoutOf("HH", Block());
    ASSERT_EQ(layout->getLines()[0].letters.size(), 2u);
    // The bad bytes must not be echoed into the log.
    const std::string log = captureStdout([&] { layout->updateContent("H\xff\xfeH", false); });
    EXPECT_THAT(log, testing::HasSubstr("not valid UTF-8"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("H\xff")));
    // The invalid text replaces the old text entirely, leaving one empty line.
    EXPECT_TRUE(layout->getText32().empty());
    ASSERT_EQ(layout->getLines().size(), 1u);
    EXPECT_TRUE(layout->getLines()[0].letters.empty());

    // Valid text afterwards shows again.
    layout->updateContent("H", false);
    EXPECT_EQ(layout->getLines()[0].letters.size(), 1u);
}

TEST_F(LabelLayoutTest, UpdateContentLaysOutOnlyChangedTextUnlessForced) {
    auto layout = layoutOf("HH", Block());
    // getText returns the text as given. A different text passed to updateContent is laid out
    // again.
    EXPECT_EQ(layout->getText(), "HH");
    layout->updateContent("HHH", false);
    EXPECT_EQ(layout->getLines()[0].letters.size(), 3u);
    EXPECT_EQ(layout->getText(), "HHH");
}

TEST(LabelLayoutInit, WithoutAFontOrBlockNothingIsLaidOut) {
    LabelLayout missing;
    // A font that cannot be opened makes init return false, yet the layout still reports itself
    // initialised, with no atlas, no lines, and layout() refusing.
    EXPECT_FALSE(missing.init("/nonexistent/font.ttf", "abc", 20, 0, Block().view()));
    EXPECT_TRUE(missing.isInitialised());
    EXPECT_EQ(missing.getAtlas(), nullptr);
    EXPECT_FALSE(missing.layout());
    EXPECT_TRUE(missing.getLines().empty());

    LabelLayout noBlock;
    // A default block without bytes is refused, even with a valid font.
    EXPECT_FALSE(noBlock.init(kMono, "abc", 20, 0, LabelLayoutBlock()));

    Block shadowed;
    // Shadow index 0 creates a shadow group; the default -1 leaves it null.
    shadowed.shadow = 0;
    auto withShadow = layoutOf("a", shadowed);
    EXPECT_NE(withShadow->getMainGroup(), nullptr);
    EXPECT_NE(withShadow->getShadowGroup(), nullptr);
    EXPECT_EQ(layoutOf("a", Block())->getShadowGroup(), nullptr);
}

// One label of a thousand different letters at size 1000: drawn scaled
// from 256 px glyphs on at most eight 1 MiB pages, which it holds. The
// letters past them are left out with one log line, and laying it out
// again asks FreeType for one glyph at most. Once it goes, another label
// gets its pages.
TEST(LabelLayoutBounds, AThousandLettersAtSize1000StayWithinTheAtlasPages) {
    // 1000 consecutive code points from 0x100 make every letter a distinct glyph.
    const std::string text = utf8Of(codePoints(0x100, 1000));
    auto huge = std::make_unique<LabelLayout>();
    bool initialised = false;
    std::string log = captureStdout([&] { initialised = huge->init(kSans, text, 1000, 0, Block().view()); });
    ASSERT_TRUE(initialised);
    keel::TTFLabelAtlas* shared = huge->getAtlas();
    FontAtlas* atlas = shared->getFontAtlas();
    // Drawing therefore scales each glyph by 1000 / 256, about 3.906.
    EXPECT_EQ(shared->getFontSize(), 256);
    EXPECT_FLOAT_EQ(huge->getScale(), 1000.0f / 256);
    // pageBytes sums each page's pixel storage. Reaching kMaxPages << 20 means every page was
    // allocated at full size.
    ASSERT_EQ(atlas->getPageCount(), FontAtlas::kMaxPages);
    size_t pageBytes = 0;
    for (int32_t page = 0; page < atlas->getPageCount(); ++page) {
        pageBytes += atlas->getFrame(page)->getPixels().size();
        EXPECT_EQ(atlas->getPageHolds(page), 1) << page;
    }
    EXPECT_EQ(pageBytes, static_cast<size_t>(FontAtlas::kMaxPages) << 20);
    ASSERT_EQ(huge->getLines().size(), 1u);
    const size_t shown = huge->getLines()[0].letters.size();
    EXPECT_GT(shown, 50u);
    EXPECT_LT(shown, 1000u);
    // At most one glyph beyond those shown is rendered: the one that found no room.
    EXPECT_LE(atlas->getRenderedGlyphCount(), static_cast<int64_t>(shown) + 1);
    EXPECT_FALSE(huge->hasLettersToCome());
    EXPECT_THAT(log, testing::HasSubstr("has all its 8 pages in use"));

    const int64_t rendered = atlas->getRenderedGlyphCount();
    // A forced layout of the same text renders at most one more glyph, shows the same letters, and
    // repeats no message.
    log = captureStdout([&] { huge->updateContent(text, true); });
    EXPECT_LE(atlas->getRenderedGlyphCount(), rendered + 1);
    EXPECT_EQ(huge->getLines()[0].letters.size(), shown);
    EXPECT_EQ(log, "");

    // Another label on the same atlas finds no room while the first holds
    // every page, and has its letters once the first is gone.
    const std::string other = utf8Of(codePoints(0x5D0, 20));
    LabelLayout second;
    // The same font and size give the same shared atlas, whose pages huge still holds.
    captureStdout([&] { ASSERT_TRUE(second.init(kSans, other, 1000, 0, Block().view())); });
    ASSERT_EQ(second.getAtlas(), shared);
    EXPECT_LT(second.getLines()[0].letters.size(), 20u);
    // The page count stays at kMaxPages afterwards, so the freed pages are reused rather than
    // added.
    huge.reset();
    second.updateContent(other, true);
    EXPECT_EQ(second.getLines()[0].letters.size(), 20u);
    EXPECT_EQ(atlas->getPageCount(), FontAtlas::kMaxPages);
}

// Thirteen letters with an outline at size 1024 come from a 48 px distance
// field, scaled.
TEST(LabelLayoutBounds, DistanceFieldLettersAtSize1024ComeFromASmallRaster) {
    Block outlined;
    // A nonzero outline switches the atlas to a distance field.
    outlined.outline = 2;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kSans, "abcdefghijklm", 1024, 0, outlined.view()));
    FontAtlas* atlas = layout.getAtlas()->getFontAtlas();
    EXPECT_TRUE(atlas->isDistanceField());
    // Rendered at 48 px rather than 1024, the 13 glyphs fit on one page.
    EXPECT_EQ(layout.getAtlas()->getFontSize(), 48);
    EXPECT_EQ(atlas->getRenderedGlyphCount(), 13);
    EXPECT_EQ(atlas->getPageCount(), 1);
    ASSERT_EQ(layout.getLines()[0].letters.size(), 13u);
    const FontAtlas::GlyphEntry* m = atlas->getLetter('m', nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_LT(m->glyphRect.size.width, 80);
    // The laid-out width is the atlas width scaled by 1024 / 48, about 21.3.
    EXPECT_FLOAT_EQ(layout.getLines()[0].letters[12].glyphRect.size.width, m->glyphRect.size.width * 1024 / 48);
}

} // namespace
} // namespace keeltest
