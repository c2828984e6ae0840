/*
 * Tests keel::CSSColorParser: parse() on edge-case strings, the named-colour table kNamedColors,
 * hue wrapping in hsl(), and the helpers parseByteChannel, parseUnitChannel, hueToChannel and
 * splitByDelimiter. The operator== and PrintTo defined inside the library's namespace let gtest
 * compare and print Color through argument-dependent lookup. Input that parse rejects is expected
 * to give opaque black, not an error.
 */
#include "base/CSSColorParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace keel {
namespace CSSColorParser {

bool operator==(const Color& lhs, const Color& rhs) {
    return lhs.r == rhs.r && lhs.g == rhs.g && lhs.b == rhs.b && lhs.a == rhs.a;
}

void PrintTo(const Color& color, std::ostream* os) {
    *os << "(" << int(color.r) << ", " << int(color.g) << ", " << int(color.b) << ", "
        << color.a << ")";
}

}  // namespace CSSColorParser
}  // namespace keel

namespace {

using keel::CSSColorParser::Color;
using keel::CSSColorParser::kNamedColorCount;
using keel::CSSColorParser::kNamedColors;
using keel::CSSColorParser::parse;

// Linear, case-sensitive strcmp scan of the table. It returns a pointer into the table, or nullptr
// when no entry matches exactly.
const Color* findNamed(const char* name) {
    for (std::size_t i = 0; i < kNamedColorCount; ++i) {
        if (std::strcmp(kNamedColors[i].name, name) == 0) {
            return &kNamedColors[i].color;
        }
    }
    return nullptr;
}

struct ParseCase {
    const char* input;
    Color expected;
};

// Escaped, so a tab in an input stays readable in test names.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.input));
}

class CSSColorParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CSSColorParseTest, GivesExpectedColor) {
    EXPECT_EQ(parse(GetParam().input), GetParam().expected);
}

// The colour every case expects for input that parse rejects.
constexpr Color kBlack{0, 0, 0, 1.0f};

// Worked values: in "#ff8000", 0x80 is 128. In "rgb(300, -5, 12.7)", channels clamp to 255 and 0,
// and 12.7 keeps its integer part, 12. 50% of 255 is 127.5, expected as 128, and so is the blue of
// hsl(240, 100%, 25%). Surrounding spaces are trimmed but a leading tab is rejected. Only 3- and
// 6-digit hex is accepted.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CSSColorParseTest,
    ::testing::Values(ParseCase{"RED", {255, 0, 0, 1.0f}},
                      ParseCase{"  red  ", {255, 0, 0, 1.0f}},
                      ParseCase{"Red", {255, 0, 0, 1.0f}},
                      ParseCase{"transparent", {0, 0, 0, 0.0f}},
                      ParseCase{"#F00", {255, 0, 0, 1.0f}},
                      ParseCase{"#ff8000", {255, 128, 0, 1.0f}},
                      ParseCase{"#12", kBlack},
                      ParseCase{"#12345", kBlack},
                      ParseCase{"#ff000080", kBlack},
                      ParseCase{"#ggg", kBlack},
                      ParseCase{"rgb(255, 0, 0)", {255, 0, 0, 1.0f}},
                      ParseCase{"rgb(300, -5, 12.7)", {255, 0, 12, 1.0f}},
                      ParseCase{"rgb(100%, 50%, 0%)", {255, 128, 0, 1.0f}},
                      ParseCase{"rgba(0, 0, 255, 0.5)", {0, 0, 255, 0.5f}},
                      ParseCase{"rgba(0, 0, 255, 50%)", {0, 0, 255, 0.5f}},
                      ParseCase{"rgba(0, 0, 255, 2)", {0, 0, 255, 1.0f}},
                      ParseCase{"rgba(0, 0, 255)", kBlack},
                      ParseCase{"hsl(0, 100%, 50%)", {255, 0, 0, 1.0f}},
                      ParseCase{"hsl(120, 100%, 50%)", {0, 255, 0, 1.0f}},
                      ParseCase{"hsl(240, 100%, 25%)", {0, 0, 128, 1.0f}},
                      ParseCase{"hsla(0, 0%, 100%, 0.25)", {255, 255, 255, 0.25f}},
                      ParseCase{"rgb(1,2,3) and more", kBlack},
                      ParseCase{"foo(1, 2, 3)", kBlack},
                      ParseCase{"\tred", kBlack},
                      ParseCase{"", kBlack}));

// Entry 0 is transparent with alpha 0. Every later entry is opaque, and names strictly ascend from
// index 1, so the order check starts at i = 2 and leaves "transparent" outside the sorted run.
TEST(CSSColorParserTable, HasTransparentFirstThenKeywordsInOrder) {
    ASSERT_EQ(kNamedColorCount, 148u);
    EXPECT_STREQ(kNamedColors[0].name, "transparent");
    EXPECT_EQ(kNamedColors[0].color, (Color{0, 0, 0, 0.0f}));
    EXPECT_STREQ(kNamedColors[kNamedColorCount - 1].name, "yellowgreen");
    for (std::size_t i = 1; i < kNamedColorCount; ++i) {
        EXPECT_EQ(kNamedColors[i].color.a, 1.0f) << kNamedColors[i].name;
        if (i > 1) {
            EXPECT_LT(std::strcmp(kNamedColors[i - 1].name, kNamedColors[i].name), 0)
                << kNamedColors[i - 1].name << " before " << kNamedColors[i].name;
        }
    }
}

// Each pair must be present, or the ASSERTs stop before dereferencing a null result.
TEST(CSSColorParserTable, SynonymsHaveEqualValues) {
    const char* const pairs[][2] = {
        {"gray", "grey"},           {"darkgray", "darkgrey"},
        {"darkslategray", "darkslategrey"}, {"dimgray", "dimgrey"},
        {"lightgray", "lightgrey"}, {"lightslategray", "lightslategrey"},
        {"slategray", "slategrey"}, {"aqua", "cyan"},
        {"fuchsia", "magenta"},
    };
    for (const auto& pair : pairs) {
        const Color* first = findNamed(pair[0]);
        const Color* second = findNamed(pair[1]);
        ASSERT_NE(first, nullptr) << pair[0];
        ASSERT_NE(second, nullptr) << pair[1];
        EXPECT_EQ(*first, *second) << pair[0] << " / " << pair[1];
    }
}

// parse resolves each keyword through the table, so a wrong table value fails here with the
// keyword as the message.
TEST(CSSColorParserTable, KeywordsHaveStandardValues) {
    const ParseCase keywords[] = {
        {"aliceblue", {240, 248, 255, 1.0f}},      {"cornflowerblue", {100, 149, 237, 1.0f}},
        {"lightgoldenrodyellow", {250, 250, 210, 1.0f}}, {"gray", {128, 128, 128, 1.0f}},
        {"green", {0, 128, 0, 1.0f}},              {"lime", {0, 255, 0, 1.0f}},
        {"maroon", {128, 0, 0, 1.0f}},             {"purple", {128, 0, 128, 1.0f}},
        {"aqua", {0, 255, 255, 1.0f}},             {"fuchsia", {255, 0, 255, 1.0f}},
        {"darkslategray", {47, 79, 79, 1.0f}},     {"mediumspringgreen", {0, 250, 154, 1.0f}},
        {"white", {255, 255, 255, 1.0f}},          {"black", {0, 0, 0, 1.0f}},
    };
    for (const ParseCase& keyword : keywords) {
        EXPECT_EQ(parse(keyword.input), keyword.expected) << keyword.input;
    }
    // A later-level keyword that this table leaves out.
    EXPECT_EQ(findNamed("rebeccapurple"), nullptr);
    EXPECT_EQ(parse("rebeccapurple"), kBlack);
}

// Hue is reduced by whole turns: -90 + 360 = 270, and -3690 + 11 × 360 = 270. 270° is 0.75 of a
// turn. Red samples 0.75 + 1/3 ≈ 0.0833, giving 0.5 → 127.5 → 128, which matches the expected
// {128, 0, 255}. For 1e30 only completion and alpha are checked.
TEST(CSSColorParserHsl, HueWrapsByWholeTurns) {
    EXPECT_EQ(parse("hsl(360, 100%, 50%)"), parse("hsl(0, 100%, 50%)"));
    EXPECT_EQ(parse("hsl(-90, 100%, 50%)"), parse("hsl(270, 100%, 50%)"));
    EXPECT_EQ(parse("hsl(270, 100%, 50%)"), (Color{128, 0, 255, 1.0f}));
    // Far outside one turn must still end (and land on the same colour).
    EXPECT_EQ(parse("hsl(-3690, 100%, 50%)"), parse("hsl(270, 100%, 50%)"));
    EXPECT_EQ(parse("hsl(1e30, 100%, 50%)").a, 1.0f);
}

// parseByteChannel keeps the integer part of plain numbers and scales percentages by 255 (50% →
// 127.5 → 128), clamping to 0..255. Anything non-numeric gives 0. parseUnitChannel clamps to 0..1,
// with NaN giving 0.
TEST(CSSColorParserHelpers, ChannelsReadIntegerPartOrPercentAndClamp) {
    using keel::CSSColorParser::parseByteChannel;
    using keel::CSSColorParser::parseUnitChannel;
    EXPECT_EQ(parseByteChannel("12.7"), 12);
    EXPECT_EQ(parseByteChannel("50%"), 128);
    EXPECT_EQ(parseByteChannel("-1%"), 0);
    EXPECT_EQ(parseByteChannel("999"), 255);
    EXPECT_EQ(parseByteChannel("abc"), 0);
    EXPECT_EQ(parseByteChannel(""), 0);
    EXPECT_FLOAT_EQ(parseUnitChannel("25%"), 0.25f);
    EXPECT_FLOAT_EQ(parseUnitChannel("-3"), 0.0f);
    EXPECT_FLOAT_EQ(parseUnitChannel("1.5"), 1.0f);
    EXPECT_FLOAT_EQ(parseUnitChannel("nan"), 0.0f);
}

// With p = 0 and q = 1 the expected values trace a ramp. It rises as 6t up to t = 1/6 (0.0833 →
// 0.5), holds 1 up to 1/2, and falls as (2/3 − t) × 6 (0.5833 → 0.5). It is 0 from 2/3 on. t
// outside 0..1 is shifted one turn, so -0.75 → 0.25 and 1.25 → 0.25.
TEST(CSSColorParserHelpers, HueToChannelPiecewise) {
    using keel::CSSColorParser::hueToChannel;
    EXPECT_FLOAT_EQ(hueToChannel(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_NEAR(hueToChannel(0.0f, 1.0f, 0.0833333f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(hueToChannel(0.0f, 1.0f, 0.25f), 1.0f);
    EXPECT_NEAR(hueToChannel(0.0f, 1.0f, 0.5833333f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(hueToChannel(0.0f, 1.0f, 0.75f), 0.0f);
    EXPECT_FLOAT_EQ(hueToChannel(0.0f, 1.0f, -0.75f), 1.0f);  // wraps once to 0.25
    EXPECT_FLOAT_EQ(hueToChannel(0.0f, 1.0f, 1.25f), 1.0f);
}

// A trailing empty field is dropped but inner ones are kept. "," yields one empty field and ""
// yields none.
TEST(CSSColorParserHelpers, SplitByDelimiterKeepsInnerEmptyFieldsOnly) {
    using keel::CSSColorParser::splitByDelimiter;
    using Fields = std::vector<std::string>;
    EXPECT_EQ(splitByDelimiter("1,2,3", ','), (Fields{"1", "2", "3"}));
    EXPECT_EQ(splitByDelimiter("1,2,", ','), (Fields{"1", "2"}));
    EXPECT_EQ(splitByDelimiter("1,,2", ','), (Fields{"1", "", "2"}));
    EXPECT_EQ(splitByDelimiter(",", ','), (Fields{""}));
    EXPECT_EQ(splitByDelimiter("", ','), Fields{});
    // A trailing comma therefore still counts as three parameters.
    EXPECT_EQ(parse("rgb(1,2,3,)"), (Color{1, 2, 3, 1.0f}));
}

}  // namespace
