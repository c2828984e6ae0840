/*
 * Checks the string helpers: printf-style formatting and logging with their length cuts, strict
 * UTF-8/UTF-32 conversion in both directions, the low-level converter's stop positions, the loose
 * UTF-8 repair and its one-pass decoder, the seven-decimal atof, nextPOT and gettime. Most cases
 * are tables walked in a loop or fed to a parameterized suite, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ConvertUTF.h"
#include "base/Log.h"
#include "base/StringUtils.h"
#include "base/Utils.h"

namespace {

using keel::StringUtils::UTF8LooseFix;
using keel::StringUtils::UTF8ToUTF32;

TEST(StringUtilsFormat, FormatsAndCutsLongOutput) {
    EXPECT_EQ(keel::StringUtils::format("%s=%d", "x", 42), "x=42");
    const std::string longText = keel::StringUtils::format("%200000d", 7);
    // A 200000-wide field is cut rather than grown: only 102399 characters come back.
    EXPECT_EQ(longText.size(), 102399u);
}

TEST(Log, AppendsOneLineEndAndCutsLongMessages) {
    testing::internal::CaptureStdout();
    keel::log("hello %d", 5);
    keel::log("%s", std::string(20000, 'a').c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.substr(0, 8), "hello 5\n");
    const std::string second = out.substr(8);
    // The 20000-character message comes out as 16380 characters plus one line end, and that end is
    // the only newline in the second part.
    EXPECT_EQ(second.size(), 16381u);
    EXPECT_EQ(second.back(), '\n');
    EXPECT_EQ(second.find('\n'), 16380u);
}

struct Utf32Case {
    const char* name;
    std::string input;
    bool ok;
    std::u32string expected;
};

// Lets gtest print a case by its name instead of dumping the struct bytes.
void PrintTo(const Utf32Case& c, std::ostream* os) {
    *os << c.name;
}

class UTF8ToUTF32Table : public testing::TestWithParam<Utf32Case> {};

TEST_P(UTF8ToUTF32Table, Converts) {
    const Utf32Case& c = GetParam();
    // Preset so a failed conversion can be shown to leave the output untouched.
    std::u32string out = U"untouched";
    EXPECT_EQ(UTF8ToUTF32(c.input, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : U"untouched");
}

// The suffix lambda names each instantiated test after its case, so a failure reads as, for
// example, "Cases/UTF8ToUTF32Table.surrogate".
INSTANTIATE_TEST_SUITE_P(
    Cases, UTF8ToUTF32Table,
    testing::Values(Utf32Case{"empty", "", true, U""}, Utf32Case{"ascii", "abc", true, U"abc"},
                    Utf32Case{"euro", "\xE2\x82\xAC", true, U"\u20AC"},
                    Utf32Case{"four_byte", "a\xF0\x9F\x98\x80", true, U"a\U0001F600"},
                    Utf32Case{"max_code_point", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
                    Utf32Case{"overlong", "\xC0\xAF", false, U""},
                    Utf32Case{"surrogate", "\xED\xA0\x80", false, U""},
                    Utf32Case{"beyond_max", "\xF4\x90\x80\x80", false, U""},
                    Utf32Case{"truncated", "ab\xE2\x82", false, U""},
                    Utf32Case{"lone_continuation", "\x80", false, U""}),
    [](const testing::TestParamInfo<Utf32Case>& info) { return std::string(info.param.name); });

// Every length of encoding round-trips; what is no code point becomes U+FFFD.
TEST(UTF32ToUTF8, EncodesCodePointsAndReplacesTheRest) {
    const std::u32string text = U"a\u00E9\u20AC\U0001F600\U0010FFFF";
    std::u32string back;
    ASSERT_TRUE(UTF8ToUTF32(keel::StringUtils::UTF32ToUTF8(text), back));
    EXPECT_EQ(back, text);
    // Both 0xD800, a surrogate, and 0x110000, one past the last code point, each become the three
    // bytes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(keel::StringUtils::UTF32ToUTF8(std::u32string{U'x', 0xD800, 0x110000}), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(keel::StringUtils::UTF32ToUTF8(U"ab\u00E9cd\U0001F600ef"), "ab\xC3\xA9" "cd\xF0\x9F\x98\x80" "ef");
}

TEST(ConvertUTF, StopsWhenTargetIsFullAndBacksUp) {
    const std::string text = "a\xE2\x82\xAC";
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF32 target[1];
    // The target holds one code point: 'a' fits, the three-byte euro sign does not.
    UTF32* cursor = target;
    EXPECT_EQ(convertUTF8ToUTF32(&source, source + text.size(), &cursor, target + 1, strictConversion),
              targetExhausted);
    // The source is left at offset 1, the start of the sequence that did not fit, so a caller can
    // retry from there with more room.
    EXPECT_EQ(cursor - target, 1);
    EXPECT_EQ(reinterpret_cast<const char*>(source) - text.data(), 1);
}

TEST(ConvertUTF, IllFormedInputStopsEvenWhenLenient) {
    // Surrogates encoded in UTF-8 are ill-formed, so lenient mode rejects them too.
    const std::string text = "z\xED\xA0\x80";
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF32 target[4];
    UTF32* cursor = target;
    EXPECT_EQ(convertUTF8ToUTF32(&source, source + text.size(), &cursor, target + 4, lenientConversion),
              sourceIllegal);
    EXPECT_EQ(cursor - target, 1);
    EXPECT_EQ(reinterpret_cast<const char*>(source) - text.data(), 1);
}

TEST(ConvertUTF, LeadByteLengths) {
    const struct {
        unsigned char lead;
        int bytes;
    } cases[] = {{0x41, 1}, {0xBF, 1}, {0xC3, 2}, {0xE2, 3}, {0xF0, 4}, {0xF8, 5}, {0xFC, 6}, {0xFF, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(getNumBytesForUTF8(c.lead), c.bytes) << int(c.lead);
    }
}

TEST(StringUtilsLooseFix, DropsIllegalBytesKeepsLegalOnes) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\xFF" "abc", "abc"},
        {"a\xC3", "a"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC0\xAF" "x\xE2\x82\xAC", "x\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        // The output starts non-empty to show UTF8LooseFix appends to it instead of replacing it.
        std::string out = ">";
        UTF8LooseFix(c.input, out);
        EXPECT_EQ(out, ">" + c.expected);
    }
}

// One pass, the same code points as the two steps it replaces.
TEST(StringUtilsLooseFix, LooseDecodingKeepsTheLegalSequences) {
    const std::string inputs[] = {
        "", "abc", "\xFF" "abc", "a\xC3", "caf\xC3\xA9", "\xC0\xAF" "x\xE2\x82\xAC",
        "\xED\xA0\x80z", "\xF4\x8F\xBF\xBF\xF4\x90\x80\x80", "\xF0\x9F\x98\x80\xF0\x9F\x98",
        "\xE0\x9F\x80\xE0\xA0\x80", "\x80\xBF\xF8\x88\x80\x80\x80q",
    };
    for (const std::string& input : inputs) {
        std::string fixed;
        UTF8LooseFix(input, fixed);
        std::u32string expected;
        ASSERT_TRUE(UTF8ToUTF32(fixed, expected));
        // The one-pass loose decoder must give exactly what repairing first and then converting
        // strictly gives.
        EXPECT_EQ(keel::StringUtils::UTF8ToUTF32Loose(input), expected) << input;
    }
    EXPECT_EQ(keel::StringUtils::UTF8ToUTF32Loose("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E9\u20AC\U0001F600");
}

// 3.14159265358979 reads as 3.1415926, not 3.1415927, so later decimals are dropped, not rounded;
// exponents still scale the result, and empty or null text gives 0.
TEST(UtilsAtof, KeepsSevenDecimalsAndExponents) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"3.14159265358979", 3.1415926},
        {"1.5e3", 1500.0},
        {"1.23456789e5", 123456.789},
        {"2.5E-2", 0.025},
        {"-0.125", -0.125},
        {"42", 42.0},
        {"", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(keel::utils::atof(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(keel::utils::atof(nullptr), 0.0);
}

TEST(UtilsAtof, LongTextIsReadWithinItsBuffer) {
    // Longer than the 256-byte buffer, without a terminator inside it.
    std::string digits(400, '1');
    const double value = keel::utils::atof(digits.c_str());
    // Only the first 255 digits fit before the terminator, giving 1.11...e254, which lies between
    // the two bounds.
    EXPECT_GT(value, 1e254);
    EXPECT_LT(value, 1e256);
}

TEST(UtilsNextPOT, Table) {
    // 0 maps to 0, and exact powers of two map to themselves.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {65537, 131072}};
    for (const auto& c : cases) {
        EXPECT_EQ(keel::utils::nextPOT(c[0]), c[1]) << c[0];
    }
}

TEST(UtilsGettime, IsWallClockSeconds) {
    const double now = keel::utils::gettime();
    // A lower bound in epoch seconds, so a clock counting from boot or process start would fail.
    EXPECT_GT(now, 1.7e9);
    EXPECT_GE(keel::utils::gettime(), now);
}

} // namespace
