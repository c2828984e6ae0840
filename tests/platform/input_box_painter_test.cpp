// How the text-input box looks and where clicks land, drawn into cairo image
// surfaces with the system font (checks allow for its metrics).

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/linux/x11/InputBoxPainter.h"

namespace {

using keel::InputBoxPainter;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgra;

    // Red, green, blue of a pixel.
    std::vector<int> at(int x, int y) const {
        const unsigned char* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
    // Pixels of the area that are not (nearly) white, or that are.
    int inkIn(int x0, int y0, int x1, int y1, bool white = false) const {
        int ink = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::vector<int> c = at(x, y);
                ink += (c[0] < 200 || c[1] < 200 || c[2] < 200) != white;
            }
        }
        return ink;
    }
};

InputBoxPainter::Content field(const std::u32string& text, float width = 200.0f) {
    InputBoxPainter::Content content;
    content.text = text;
    content.caret = text.size();
    content.confirmTitle = "done";
    content.width = width;
    content.height = 40.0f;
    return content;
}

InputBoxPainter::Content textView(const std::u32string& text) {
    InputBoxPainter::Content content = field(text);
    content.multiLine = true;
    content.height = 120.0f;
    return content;
}

Picture paint(const InputBoxPainter& painter, const InputBoxPainter::Content& content, int scale = 1) {
    Picture picture;
    picture.width = static_cast<int>(content.width) * scale;
    picture.height = static_cast<int>(content.height) * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < picture.height; ++y) {
        picture.bgra.insert(picture.bgra.end(), data + y * stride, data + y * stride + picture.width * 4);
    }
    cairo_surface_destroy(surface);
    return picture;
}

// White, a line border, and the confirm button's green over white at the
// right, at any content scale.
TEST(InputBoxPainter, FieldIsWhiteWithTheGreenButtonAtTheRight) {
    for (int scale : {1, 2}) {
        InputBoxPainter painter;
        const InputBoxPainter::Content content = field(U"");
        painter.layout(content);
        const Picture picture = paint(painter, content, scale);
        EXPECT_EQ(picture.at(100 * scale, 5 * scale), (std::vector<int>{255, 255, 255})) << scale;
        EXPECT_EQ(picture.at(0, 20 * scale), (std::vector<int>{0, 0, 0})) << scale;
        // 0.8 of (31, 160, 20) over white; the title is white.
        const std::vector<int> button = picture.at(141 * scale, 3 * scale);
        EXPECT_NEAR(button[0], 76, 2) << scale;
        EXPECT_NEAR(button[1], 179, 2) << scale;
        EXPECT_NEAR(button[2], 67, 2) << scale;
        EXPECT_EQ(painter.confirmButtonFrame(), keel::Rect(140, 1, 60, 38));
        // Its title.
        EXPECT_GT(picture.inkIn(140 * scale, 1 * scale, 200 * scale, 39 * scale, true), 0) << scale;
    }
}

TEST(InputBoxPainter, APasswordShowsOnlyHowLongItIs) {
    InputBoxPainter painter;
    InputBoxPainter::Content first = field(U"Hunter");
    first.secure = true;
    painter.layout(first);
    const Picture bullets = paint(painter, first);
    InputBoxPainter::Content second = field(U"lmnopq");
    second.secure = true;
    painter.layout(second);
    EXPECT_EQ(paint(painter, second).bgra, bullets.bgra);
    // Shown as text, the two differ.
    painter.layout(field(U"Hunter"));
    const Picture plain = paint(painter, field(U"Hunter"));
    painter.layout(field(U"lmnopq"));
    EXPECT_NE(paint(painter, field(U"lmnopq")).bgra, plain.bgra);
    EXPECT_NE(plain.bgra, bullets.bgra);
}

TEST(InputBoxPainter, TheFieldScrollsToKeepTheInsertionPointInSight) {
    InputBoxPainter painter;
    InputBoxPainter::Content content = field(std::u32string(60, U'W'));
    painter.layout(content);
    // The text area ends before the button, inside the field's inset.
    keel::Rect caret = painter.caretFrame();
    EXPECT_LE(caret.getMaxX(), 133.0f);
    EXPECT_GT(caret.getMinX(), 100.0f);
    // Back at the start, the start shows again.
    content.caret = 0;
    painter.layout(content);
    EXPECT_FLOAT_EQ(painter.caretFrame().getMinX(), 7.0f);
    // In the middle: scrolled only as far as needed.
    content.caret = 30;
    painter.layout(content);
    caret = painter.caretFrame();
    EXPECT_GE(caret.getMinX(), 7.0f);
    EXPECT_LE(caret.getMaxX(), 133.0f);
    // Text that gets shorter scrolls back.
    content = field(U"Wa");
    painter.layout(content);
    EXPECT_LT(painter.caretFrame().getMinX(), 60.0f);
}

TEST(InputBoxPainter, ATextViewWrapsAtSpacesAndScrollsDown) {
    InputBoxPainter painter;
    InputBoxPainter::Content content = textView(U"one two three four five six seven eight nine ten");
    painter.layout(content);
    ASSERT_GT(painter.lineCount(), 1u);
    const Picture picture = paint(painter, content);
    // Ink on the second line, left of the button's column.
    EXPECT_GT(picture.inkIn(5, 30, 135, 50), 0);
    // Words stay whole: a click at the start of the second line is at a word's start.
    const size_t secondLine = painter.caretAt(6.0f, 37.0f);
    EXPECT_GT(secondLine, 0u);
    EXPECT_EQ(content.text[secondLine - 1], U' ');
    // Hard breaks make lines; the insertion point at the end stays in sight.
    content = textView(U"1\n2\n3\n4\n5\n6\n7\n8\n9");
    painter.layout(content);
    EXPECT_EQ(painter.lineCount(), 9u);
    EXPECT_LE(painter.caretFrame().getMaxY(), 120.0f);
    EXPECT_GE(painter.caretFrame().getMinY(), 0.0f);
    content.caret = 0;
    painter.layout(content);
    EXPECT_FLOAT_EQ(painter.caretFrame().getMinY(), 8.0f);
}

TEST(InputBoxPainter, ClicksLandOnCharacterBoundariesAndTheButton) {
    InputBoxPainter painter;
    // A thumbs-up with its skin tone is one character.
    const std::u32string text = U"ab\U0001F44D\U0001F3FDcd";
    painter.layout(field(text));
    EXPECT_EQ(painter.caretAt(0.0f, 20.0f), 0u);
    EXPECT_EQ(painter.caretAt(130.0f, 20.0f), text.size());
    for (float x = 0.0f; x < 140.0f; x += 1.0f) {
        const size_t at = painter.caretAt(x, 20.0f);
        EXPECT_NE(at, 3u) << x;
    }
    EXPECT_TRUE(painter.isOnConfirmButton(150.0f, 20.0f));
    EXPECT_FALSE(painter.isOnConfirmButton(139.0f, 20.0f));
    EXPECT_FALSE(painter.isOnConfirmButton(150.0f, 39.5f));
    // The text view's button is at its top right.
    painter.layout(textView(U"a\nb"));
    EXPECT_TRUE(painter.isOnConfirmButton(150.0f, 0.0f));
    EXPECT_FALSE(painter.isOnConfirmButton(150.0f, 60.0f));
    EXPECT_EQ(painter.caretAt(100.0f, 9.0f), 1u);
    EXPECT_EQ(painter.caretAt(0.0f, 37.0f), 2u);
    EXPECT_EQ(painter.caretAt(0.0f, 110.0f), 2u);
}

// A run of `count` different characters from `first` on.
std::u32string distinct(char32_t first, size_t count) {
    std::u32string text;
    for (size_t i = 0; i < count; ++i) {
        text += static_cast<char32_t>(first + i);
    }
    return text;
}

std::u32string repeated(const std::u32string& piece, size_t length) {
    std::u32string text;
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

// A megabyte of text is measured only as far as the box can show around the
// insertion point, wherever that is: the field a box's width each way, the
// text view the insertion point's chunk and its neighbours at most. What
// shows is laid out, and clicks land where it shows.
TEST(InputBoxPainter, ALongTextIsLaidOutOnlyAroundTheInsertionPoint) {
    const size_t megabyte = 1000000;
    const std::u32string letters = repeated(U"abcdefghij", megabyte);
    const struct {
        const char* name;
        std::u32string text;
        bool multiLine;
        bool secure;
    } cases[] = {
        {"letters", letters, false, false},
        {"password", letters, false, true},
        {"CJK", distinct(0x4E00, 20000), false, false},
        {"words", repeated(U"lorem ipsum dolor ", megabyte), true, false},
        {"one long word", letters, true, false},
        {"short lines", repeated(U"ab\n", megabyte), true, false},
        {"CJK lines", distinct(0x4E00, 20000), true, false},
    };
    for (const auto& c : cases) {
        const size_t most = c.multiLine ? 2 * InputBoxPainter::kChunkLength + 100 : 4 * InputBoxPainter::kMeasureStep;
        InputBoxPainter painter;
        InputBoxPainter::Content content = c.multiLine ? textView(c.text) : field(c.text);
        content.secure = c.secure;
        for (size_t caret : {c.text.size(), size_t{0}, c.text.size() / 2 + 1, c.text.size() - 1, size_t{7}}) {
            content.caret = caret;
            painter.layout(content);
            EXPECT_LE(painter.clusterCount(), most) << c.name << " at " << caret;
            const keel::Rect frame = painter.caretFrame();
            EXPECT_GE(frame.getMinX(), 5.0f) << c.name << " at " << caret;
            EXPECT_LE(frame.getMaxX(), 135.0f) << c.name << " at " << caret;
            EXPECT_GE(frame.getMinY(), 0.0f) << c.name << " at " << caret;
            EXPECT_LE(frame.getMaxY(), content.height) << c.name << " at " << caret;
            EXPECT_EQ(painter.caretAt(frame.getMinX() + 1.0f, frame.getMinY() + frame.size.height / 2.0f), caret) << c.name << " at " << caret;
            const Picture picture = paint(painter, content);
            EXPECT_GT(picture.inkIn(7, 10, 130, static_cast<int>(content.height) - 10), 0) << c.name << " at " << caret;
        }
    }
}

// Where the insertion point shows in a long text depends on the text near
// it only: moving it, and typing, scroll the field as they would its last
// few thousand characters alone, and the text view as its last lines alone.
TEST(InputBoxPainter, ALongTextScrollsAsItsEndAloneWould) {
    const struct {
        const char* name;
        std::u32string text;
        bool multiLine;
    } cases[] = {
        {"field", repeated(U"abcdefghij", 1000000), false},
        {"text view", repeated(U"lorem ipsum dolor sit amet\n", 27 * 37000), true},
    };
    for (const auto& c : cases) {
        const std::u32string tail = c.text.substr(c.text.size() - 2700);
        InputBoxPainter whole;
        InputBoxPainter end;
        InputBoxPainter::Content wholeContent = c.multiLine ? textView(c.text) : field(c.text);
        InputBoxPainter::Content endContent = c.multiLine ? textView(tail) : field(tail);
        // From the end, back by characters, a line's worth and more, forward
        // again, then typing at the end.
        for (size_t back : {0, 1, 5, 40, 70, 400, 10, 0, 0}) {
            if (back == 0 && wholeContent.caret == wholeContent.text.size() && wholeContent.caret != 0) {
                wholeContent.text += U"xyz";
                endContent.text += U"xyz";
            }
            wholeContent.caret = wholeContent.text.size() - back;
            endContent.caret = endContent.text.size() - back;
            whole.layout(wholeContent);
            end.layout(endContent);
            EXPECT_NEAR(whole.caretFrame().getMinX(), end.caretFrame().getMinX(), 0.01f) << c.name << " " << back;
            EXPECT_FLOAT_EQ(whole.caretFrame().getMinY(), end.caretFrame().getMinY()) << c.name << " " << back;
            EXPECT_EQ(whole.caretAt(60.0f, 20.0f) - (wholeContent.text.size() - endContent.text.size()),
                      end.caretAt(60.0f, 20.0f))
                << c.name << " " << back;
        }
    }
}

// Characters the system font lacks cost a font look-up per font found, not
// per character: those a found fallback has use it, and those no installed
// font has (private use, or CJK on a machine without such a font) are known
// after one look-up.
TEST(InputBoxPainter, FallbackFontsAreLookedUpPerFontNotPerCharacter) {
    const std::u32string cjk = distinct(0x4E00, 20000);
    const std::u32string privateUse = distinct(0xF0000, 60000);
    // Bold script capitals and small letters: a mathematical font's.
    const std::u32string script = distinct(0x1D4D0, 52);
    const struct {
        const char* name;
        std::u32string text;
        size_t maxMatches;
    } cases[] = {
        // The system font, and one look-up for the first such character.
        {"CJK", cjk, 2},
        {"private use", privateUse, 2},
        {"script letters", script + script, 2},
        {"all together", U"abc" + script + cjk.substr(0, 3000) + privateUse.substr(0, 3000) + U"xyz", 4},
    };
    for (const auto& c : cases) {
        for (bool multiLine : {false, true}) {
            InputBoxPainter painter;
            InputBoxPainter::Content content = multiLine ? textView(c.text) : field(c.text);
            painter.layout(content);
            // And as the insertion point walks through the text.
            for (size_t caret = 0; caret < c.text.size(); caret += 997) {
                content.caret = caret;
                painter.layout(content);
            }
            EXPECT_LE(painter.fontMatchCount(), c.maxMatches) << c.name << (multiLine ? " in the text view" : "");
            EXPECT_GT(paint(painter, content).inkIn(7, 2, 133, 38), 0) << c.name;
        }
    }
}

// The box's own searches are made before it lays anything out, and a
// fallback font is opened only once the box shows, or nearly shows, a
// character it draws: a text whose APL symbols (DejaVu Sans Mono's) or CJK
// lie a few lines or boxes' widths from the insertion point opens none.
TEST(InputBoxPainter, AFallbackFontOpensOnlyForCharactersTheBoxShows) {
    const std::u32string letters = repeated(U"abcdefghij", 300);
    const struct {
        const char* name;
        std::u32string far;
    } cases[] = {
        {"APL", distinct(0x2336, 60)},
        {"CJK", distinct(0x4E00, 3000)},
    };
    keel::InputBoxFonts probe;
    for (const auto& c : cases) {
        // One where an installed font has the characters.
        const size_t drawnByAFallback = &probe.fontFor(c.far[0]) != &probe.primary() ? 1 : 0;
        for (bool multiLine : {false, true}) {
            InputBoxPainter painter;
            const size_t searches = painter.fontMatchCount();
            const std::u32string text = letters + U"\n" + c.far + U"\n" + letters;
            InputBoxPainter::Content content = multiLine ? textView(text) : field(text);
            for (size_t caret : {size_t{0}, text.size()}) {
                content.caret = caret;
                painter.layout(content);
                EXPECT_EQ(painter.fallbackFontCount(), 0u) << c.name << " " << multiLine << " at " << caret;
            }
            content.caret = letters.size() + 5;
            painter.layout(content);
            EXPECT_EQ(painter.fallbackFontCount(), drawnByAFallback) << c.name << " " << multiLine;
            EXPECT_EQ(painter.fontMatchCount(), searches) << c.name << " " << multiLine;
        }
    }
}

} // namespace
