// jsb.loadFont: a font file the scripts name is registered for the engine's
// life, found by the canvas under the name the scripts gave, and gone after
// a restart.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestApp.h"
#include "platform/FileUtils.h"
#include "platform/linux/FontRegistry.h"
#include "support/BoxFont.h"

namespace keeltest {
namespace {

// Binding source path as it appears in the expected error lines.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_platfrom_apple";
// Family name that BoxFont::write stores inside box.ttf. loadFont answers with this name, not with
// the script's alias.
constexpr const char* kFamily = "KeelLoadedBox";

class LoadFont : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        char pattern[] = "/tmp/keel-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // No trailing slash, so paths below add "/fonts/...".
        folder = pattern;
        std::filesystem::create_directories(folder + "/fonts");
        ASSERT_TRUE(BoxFont::write(folder + "/fonts/box.ttf", kFamily));
        // Named like a font but holding plain text, for the "not a font file" case.
        std::ofstream(folder + "/fonts/notafont.ttf") << "plain text, not a font";
        // Puts the folder on the search path so that the relative 'fonts/box.ttf' in scripts
        // resolves.
        keel::FileUtils::getInstance()->addSearchPath(folder);
    }
    void TearDown() override {
        // Clears the search paths so later tests do not find files in this folder.
        keel::FileUtils::getInstance()->setSearchPaths({});
        restartAndWait(); // drops the fonts this test loaded
        std::filesystem::remove_all(folder);
    }

    std::string folder;
};

TEST_F(LoadFont, RegistersTheFileAndAnswersLaterCallsFromTheMap) {
    EXPECT_FALSE(keel::FontRegistry::hasFamily(kFamily));
    // Both the url('...') form and a trailing format(...) are accepted, and the answer is the
    // family name read from the file.
    EXPECT_EQ(eval("jsb.loadFont('MyFont', \"url('fonts/box.ttf') format('truetype')\")").toString(), kFamily);
    EXPECT_TRUE(keel::FontRegistry::hasFamily(kFamily));
    // The canvas finds the font under the script's name: two 20-pixel boxes.
    EXPECT_EQ(eval("var c = new jsb.CanvasRenderingContext2D(8, 8); c.font = '20px MyFont';"
                   "c.measureText('ab').width")
                  .toInt32(),
              40);
    // Answered from the map: the file is not read again.
    std::filesystem::remove(folder + "/fonts/box.ttf");
    // The shortened source, without format(...), still matches the stored alias.
    EXPECT_EQ(eval("jsb.loadFont('MyFont', \"url('fonts/box.ttf')\")").toString(), kFamily);

    restartAndWait();
    // A restart clears both the family registration and the alias map.
    EXPECT_FALSE(keel::FontRegistry::hasFamily(kFamily));
    EXPECT_TRUE(keel::getFontFamilyNameMap().empty());
    // Without the alias the canvas uses some other font, whose two glyphs are not 40 pixels wide.
    EXPECT_NE(eval("var c = new jsb.CanvasRenderingContext2D(8, 8); c.font = '20px MyFont';"
                   "c.measureText('ab').width")
                  .toInt32(),
              40);
    // Loading again registers it anew.
    ASSERT_TRUE(BoxFont::write(folder + "/fonts/box.ttf", kFamily));
    // Spaces inside url( ' ... ' ) are trimmed before the file is looked up.
    EXPECT_EQ(eval("jsb.loadFont('MyFont', \"url( ' fonts/box.ttf ' )\")").toString(), kFamily);
    EXPECT_TRUE(keel::FontRegistry::hasFamily(kFamily));
}

TEST_F(LoadFont, MissingArgumentsAreRefused) {
    for (const char* call : {"jsb.loadFont()", "jsb.loadFont('MyFont')"}) {
        se::Value result;
        // The expected count is 0 for the empty call and 1 for the single-argument call.
        const std::string count = std::string(call) == "jsb.loadFont()" ? "0" : "1";
        EXPECT_EQ(stderrOf(call, &result),
                  "[ERROR] (" + std::string(kSource) + ", 187): wrong number of arguments: " + count +
                      ", was expecting 2\n[ERROR] Failed to invoke JSB_loadFont, location: " + kSource + ":190\n");
        EXPECT_TRUE(result.isUndefined()) << call;
    }
    // Neither refused call registered anything.
    EXPECT_FALSE(keel::FontRegistry::hasFamily(kFamily));
}

TEST_F(LoadFont, SourcesThatGiveNoFontAnswerNull) {
    const struct {
        const char* source;
        const char* err;
    } cases[] = {
        {"url(\\\"fonts/box.ttf\\\")", "Font () doesn't exist!"},
        {"fonts/box.ttf", "Font () doesn't exist!"},
        {"url('fonts/none.ttf')", "Font (fonts/none.ttf) doesn't exist!"},
        {"url('fonts/notafont.ttf')", "Failed to load font: not a font file ("},
    };
    for (const auto& c : cases) {
        se::Value result;
        const std::string err = stderrOf(std::string("jsb.loadFont('MyFont', \"") + c.source + "\")", &result);
        // rfind(x, 0) == 0 is a prefix test; the not-a-font message goes on with further text
        // after "(".
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.source << ": " << err;
        // Sources that give no font answer null, unlike argument-count failures, which answer
        // undefined.
        EXPECT_TRUE(result.isNull()) << c.source;
    }
    EXPECT_TRUE(keel::getFontFamilyNameMap().empty());
}

TEST_F(LoadFont, AFamilyAlreadyListedAnswersNullButStaysRegistered) {
    EXPECT_EQ(eval("jsb.loadFont('First', \"url('fonts/box.ttf')\")").toString(), kFamily);
    // A second alias for a family that is already registered answers null and is not put in the
    // map, while the family itself stays registered.
    EXPECT_TRUE(eval("jsb.loadFont('Second', \"url('fonts/box.ttf')\")").isNull());
    EXPECT_EQ(keel::getFontFamilyNameMap().count("Second"), 0u);
    EXPECT_TRUE(keel::FontRegistry::hasFamily(kFamily));
}

} // namespace
} // namespace keeltest
