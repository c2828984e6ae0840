// The pure pieces of jsb.loadFont: the path read from a CSS font source and
// the family a registration added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/js-bindings/manual/jsb_platform.h"

namespace {

TEST(FontSource, ThePathInsideTheFirstSingleQuotedUrl) {
    const struct {
        std::string source;
        std::string path;
    } cases[] = {
        {"url('fonts/a.ttf')", "fonts/a.ttf"},
        {"url( \t'  fonts/my font.ttf \n' )", "fonts/my font.ttf"},
        {"local('x'), url('a.ttf') format('truetype'), url('b.ttf')", "a.ttf"},
        {"url('a.ttf' ) b')", "a.ttf"},
        {"url('it's.ttf')", "it's.ttf"},
        {"url(\"a.ttf\")", ""},
        {"url(a.ttf)", ""},
        {"a.ttf", ""},
        {"url('a.ttf'", ""},
        {"url('')", ""},
        {"url('a\nb.ttf') url('c.ttf')", "c.ttf"},
        {"URL('a.ttf')", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsb_font_path_from_source(c.source), c.path) << c.source;
    }
    // Long sources are read in one pass, without a recursive matcher.
    EXPECT_EQ(jsb_font_path_from_source("url('" + std::string(1 << 20, 'a') + "')").size(), size_t{1} << 20);
}

TEST(FontSource, TheNewFamilyIsTheFirstTheOldListLacks) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(getNewFontFamilyName({"A", "B"}, {"A", "B"}), "");
    EXPECT_EQ(getNewFontFamilyName({"A", "B"}, {"A"}), "");
    EXPECT_EQ(getNewFontFamilyName({}, {"X", "Y"}), "X");
    EXPECT_EQ(getNewFontFamilyName({"A", "B"}, {"B", "N", "A", "M"}), "N");
    EXPECT_EQ(getNewFontFamilyName(Names{"A"}, Names{"A", "A"}), "A");
}

} // namespace
