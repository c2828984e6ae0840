#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/ComposedText.h"

using keel::ComposedText::prefixWithin;
using keel::ComposedText::utf16Length;

namespace {

// The cut of a text box: never inside a surrogate pair, a letter with its
// marks, an emoji sequence or a flag.
TEST(ComposedText, CutsBeforeTheSequenceThatCrossesTheLimit) {
    const struct {
        const char* name;
        std::u32string text;
        size_t maxUnits;
        size_t keptCodePoints;
    } cases[] = {
        {"plain", U"abcdef", 5, 5},
        {"fits", U"abc", 5, 3},
        {"zero", U"abc", 0, 0},
        {"surrogate pair across", U"abcd\U0001F600", 5, 4},
        {"surrogate pair fits", U"abc\U0001F600", 5, 4},
        {"skin tone across", U"abcd\U0001F44D\U0001F3FD", 5, 4},
        {"skin tone within", U"a\U0001F44D\U0001F3FDbc", 5, 3},
        {"family", U"ab\U0001F468\u200D\U0001F469\u200D\U0001F467", 5, 2},
        {"flag", U"abc\U0001F1EB\U0001F1F7", 5, 3},
        {"two flags", U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 6, 2},
        {"combining mark", U"abcde\u0301", 5, 4},
        {"keycap", U"abcd1\uFE0F\u20E3", 5, 4},
        {"hangul jamo", U"abc\u1100\u1161\u11A8", 4, 3},
        {"crlf", U"abcd\r\n", 5, 4},
        {"devanagari spacing mark", U"abcd\u0915\u093F", 5, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prefixWithin(c.text, c.maxUnits), c.keptCodePoints) << c.name;
    }
}

// Where the insertion point may stand: between composed characters only.
TEST(ComposedText, BoundariesLieBetweenComposedCharacters) {
    using keel::ComposedText::boundaries;
    EXPECT_EQ(boundaries(U""), (std::vector<size_t>{0}));
    EXPECT_EQ(boundaries(U"ab"), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(boundaries(U"a\U0001F44D\U0001F3FDe\u0301\r\n\U0001F1EB\U0001F1F7"),
              (std::vector<size_t>{0, 1, 3, 5, 7, 9}));
}

TEST(ComposedText, CountsUtf16Units) {
    EXPECT_EQ(utf16Length(U""), 0u);
    EXPECT_EQ(utf16Length(U"a\u00E9\U0001F600"), 4u);
}

} // namespace
