#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// A long text is stepped through from the insertion point alone: the
// sequence around any position is the one the whole text's scan finds, also
// where that depends on what came before (flag pairs, joined emoji).
TEST(ComposedText, SequenceAroundAPositionIsTheOneOfTheWholeText) {
    using keel::ComposedText::boundaries;
    using keel::ComposedText::sequenceEnd;
    using keel::ComposedText::sequenceStart;
    const std::u32string texts[] = {
        U"",
        U"abc",
        U"a\U0001F44D\U0001F3FDe\u0301\r\n\U0001F1EB\U0001F1F7x",
        // Flags in a row pair up from the run's start; a third indicator is alone.
        U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EB",
        U"x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7y",
        // A family joins; a joiner after a letter does not join what follows.
        U"\U0001F468\u200D\U0001F469\u200D\U0001F467a\u200D\U0001F467",
        U"\U0001F44D\U0001F44D\U0001F44D",
        U"\u1100\u1161\u11A8\uAC00\u11A8\uAC01",
        U"\u0915\u093F\u0600a",
        U"\r\r\n\n\u0301\u200D",
        U"e\u0301\u0301\u0301 1\uFE0F\u20E3",
    };
    for (const std::u32string& text : texts) {
        const std::vector<size_t> all = boundaries(text);
        for (size_t position = 0; position <= text.size() + 1; ++position) {
            const auto after = std::upper_bound(all.begin(), all.end(), position);
            const size_t start = position >= text.size() ? text.size() : *(after - 1);
            const size_t end = position >= text.size() ? text.size() : *after;
            EXPECT_EQ(sequenceStart(text, position), start) << position << " of " << all.size();
            EXPECT_EQ(sequenceEnd(text, position), end) << position << " of " << all.size();
        }
        // A scan from any boundary finds the same boundaries after it.
        for (size_t i = 0; i < all.size(); ++i) {
            const std::vector<size_t> rest(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
            EXPECT_EQ(boundaries(text, all[i], text.size()), rest) << i;
        }
    }
    // A stretch ends at the first boundary at or after its end.
    EXPECT_EQ(boundaries(U"ae\u0301bc", 1, 2), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(boundaries(U"ae\u0301bc", 3, 4), (std::vector<size_t>{3, 4}));
}

TEST(ComposedText, CountsUtf16Units) {
    EXPECT_EQ(utf16Length(U""), 0u);
    EXPECT_EQ(utf16Length(U"a\u00E9\U0001F600"), 4u);
}

} // namespace
