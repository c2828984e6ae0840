// The text-input box's fonts: read on a helper thread that starts with
// them, waited for at their first use, fallbacks opened only for what they
// draw. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <cairo.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/StringUtils.h"
#include "platform/linux/FontRegistry.h"
#include "platform/linux/x11/InputBoxFonts.h"
#include "support/BoxFont.h"

namespace {

using keel::InputBoxFonts;

// Characters of a few scripts and blocks: letters, CJK, APL symbols (DejaVu
// Sans Mono has them, DejaVu Sans not), mathematical script capitals, private use.
const char32_t kSamples[] = {U'a', U'W', 0xE9, 0x4E00, 0x4E01, 0x9FA5, 0x2336, 0x2337, 0x1D4D0, 0xF0000, 0xF0001};

// What cairo measures for `c` drawn with the font's face at the text size.
double cairoAdvance(const InputBoxFonts::Font& font, char32_t c) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* options = InputBoxFonts::linearMetrics();
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cr, font.face());
    cairo_set_font_size(cr, InputBoxFonts::kTextSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, keel::StringUtils::UTF32ToUTF8(std::u32string(1, c)).c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents.x_advance;
}

// The installed fonts are read by the helper; drawing text then searches
// fontconfig no more, whatever characters it holds.
TEST(InputBoxFonts, AreReadOnAHelperThreadNotWhereTheyAreUsed) {
    InputBoxFonts fonts;
    fonts.waitUntilRead();
    EXPECT_NE(fonts.readerThread(), std::this_thread::get_id());
    const size_t searches = fonts.matchCount();
    EXPECT_LE(searches, 1u);
    for (char32_t first : {char32_t{0x20}, char32_t{0x4E00}, char32_t{0x2300}, char32_t{0x1D4D0}, char32_t{0xF0000}}) {
        for (char32_t c = first; c < first + 500; ++c) {
            fonts.fontFor(c).advance(c);
        }
    }
    EXPECT_EQ(fonts.matchCount(), searches);
}

bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// With no thread for the helper (the process has none left), the first use
// reads the fonts where it is, once, at the owner's own priority.
TEST(InputBoxFonts, WithNoHelperThreadTheFirstUseReadsThem) {
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    InputBoxFonts fonts(startNoThread);
    const InputBoxFonts::Font& font = fonts.fontFor(U'a');
    EXPECT_EQ(&font, &fonts.primary());
    EXPECT_GT(font.advance(U'a'), 0.0);
    EXPECT_EQ(fonts.readerThread(), std::this_thread::get_id());
    const size_t searches = fonts.matchCount();
    EXPECT_LE(searches, 1u);
    for (char32_t c : kSamples) {
        fonts.fontFor(c).advance(c);
    }
    EXPECT_EQ(fonts.matchCount(), searches);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), niceness);
}

// Used, or dropped, while the helper still reads: the owner waits for it.
TEST(InputBoxFonts, UsedOrDroppedAtOnceTheyWaitForTheHelper) {
    for (int i = 0; i < 3; ++i) {
        InputBoxFonts dropped;
    }
    InputBoxFonts fonts;
    const InputBoxFonts::Font& font = fonts.fontFor(U'a');
    EXPECT_EQ(&font, &fonts.primary());
    EXPECT_GT(font.advance(U'a'), 0.0);
    EXPECT_GT(font.extents().height, 0.0);
}

// Advances come from the fonts' metrics, as cairo would measure them.
TEST(InputBoxFonts, AdvancesAreWhatCairoMeasures) {
    InputBoxFonts fonts;
    for (char32_t c : kSamples) {
        const InputBoxFonts::Font& font = fonts.fontFor(c);
        EXPECT_NEAR(font.advance(c), cairoAdvance(font, c), 1e-9) << std::hex << static_cast<uint32_t>(c);
    }
}

// A fallback opens with the first character that needs it, and only then;
// the characters it has are drawn with it.
TEST(InputBoxFonts, AFallbackOpensOnlyForCharactersItDraws) {
    InputBoxFonts fonts;
    for (char32_t c = U' '; c <= U'~'; ++c) {
        EXPECT_EQ(&fonts.fontFor(c), &fonts.primary());
    }
    EXPECT_EQ(fonts.openedFallbackCount(), 0u);
    // APL symbols: with DejaVu installed, in DejaVu Sans Mono only.
    if (fonts.primary().covers(0x2336)) {
        GTEST_SKIP() << "the system font has APL symbols";
    }
    const InputBoxFonts::Font& apl = fonts.fontFor(0x2336);
    if (&apl == &fonts.primary()) {
        GTEST_SKIP() << "no installed font has APL symbols";
    }
    EXPECT_TRUE(apl.covers(0x2336));
    EXPECT_EQ(fonts.openedFallbackCount(), 1u);
    for (char32_t c = 0x2337; c < 0x2350; ++c) {
        EXPECT_EQ(&fonts.fontFor(c), &apl);
    }
    EXPECT_EQ(fonts.openedFallbackCount(), 1u);
}

// A character no installed font has is drawn with a font the scripts
// loaded that has it, once they have loaded it.
TEST(InputBoxFonts, ACharacterNoInstalledFontHasComesFromALoadedFont) {
    const char32_t privateUse = 0xF500;
    char pattern[] = "/tmp/keel-box-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        InputBoxFonts fonts;
        if (&fonts.fontFor(privateUse) != &fonts.primary()) {
            std::filesystem::remove_all(folder);
            GTEST_SKIP() << "an installed font has U+F500";
        }
        const std::string path = folder + "/private.ttf";
        const std::vector<uint8_t> bytes = keeltest::BoxFont::make("KeelBoxPrivateUse", 0xF500);
        ASSERT_TRUE(keeltest::BoxFont::write(path, "KeelBoxPrivateUse", 0xF500));
        std::string error;
        ASSERT_TRUE(keel::FontRegistry::registerFontFile(path, bytes.data(), bytes.size(), &error)) << error;
        const InputBoxFonts::Font& loaded = fonts.fontFor(privateUse);
        EXPECT_NE(&loaded, &fonts.primary());
        EXPECT_DOUBLE_EQ(loaded.advance(privateUse), InputBoxFonts::kTextSize);
        EXPECT_EQ(&fonts.fontFor(privateUse + keeltest::BoxFont::kCharCount - 1), &loaded);
        EXPECT_EQ(&fonts.fontFor(privateUse + keeltest::BoxFont::kCharCount), &fonts.primary());
        EXPECT_EQ(fonts.openedFallbackCount(), 1u);
    }
    keel::FontRegistry::unregisterAll();
    std::filesystem::remove_all(folder);
}

} // namespace
