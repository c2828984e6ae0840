// The program library: source building (define lines, numeric define names,
// loop unrolling) and the program cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "renderer/core/ProgramLib.h"
#include "renderer/gfx/Program.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::Value;
using keel::renderer::Pass;
using keel::renderer::Program;
using keel::renderer::ProgramLib;
using testing::HasSubstr;

// The expected text puts the later map's defines before the earlier map's, writes each name once
// with the later map's value, prints true and false as 1 and 0 and the float 1.9 as 1, and ends
// the block with a blank line.
TEST(RendererProgramSource, DefineLinesLaterMapsFirstEachNameOnce) {
    const Pass::DefineMap parent{{"A", Value(5)}, {"C", Value(1.9f)}};
    const Pass::DefineMap pass{{"B", Value(true)}, {"A", Value(false)}};
    const Pass::DefineMap renderer{{"KL_NUM_LIGHTS", Value(2)}};
    EXPECT_EQ(ProgramLib::buildDefinesText({&pass, &renderer}),
              "#define KL_NUM_LIGHTS 2\n#define A 0\n#define B 1\n\n");
    // A child's value wins over its parent's: the child's map comes later.
    EXPECT_EQ(ProgramLib::buildDefinesText({&parent, &pass}), "#define A 0\n#define B 1\n#define C 1\n\n");
    // With no maps only the block's closing newline remains.
    EXPECT_EQ(ProgramLib::buildDefinesText({}), "\n");
}

// Only numeric defines are substituted: the boolean FLAG stays as a name, and KL_NUM is not
// replaced inside MY_KL_NUM or KL_NUM2, nor does it cut into KL_NUM_LIGHTS, which gets its own 4.
TEST(RendererProgramSource, IntegerDefinesReplaceWholeNames) {
    const Pass::DefineMap defines{
        {"KL_NUM", Value(2)}, {"KL_NUM_LIGHTS", Value(4)}, {"FLAG", Value(true)}, {"N", Value(-3)}};
    EXPECT_EQ(ProgramLib::replaceDefineNames("x[KL_NUM_LIGHTS] + KL_NUM * N; FLAG; MY_KL_NUM; KL_NUM2", {&defines}),
              "x[4] + 2 * -3; FLAG; MY_KL_NUM; KL_NUM2");
    // The later map's value wins.
    const Pass::DefineMap later{{"KL_NUM", Value(7u)}};
    // An unsigned value is substituted like a signed one.
    EXPECT_EQ(ProgramLib::replaceDefineNames("KL_NUM", {&defines, &later}), "7");
    // Names are text, not patterns.
    const Pass::DefineMap odd{{"A.B(", Value(1)}};
    // The dot and parenthesis match only themselves, so AxB( is left alone.
    EXPECT_EQ(ProgramLib::replaceDefineNames("A.B( AxB(", {&odd}), "1 AxB(");
}

// Each case repeats the text between the closing parenthesis of range(start, end) and the nearest
// endFor once per value from start up to end minus one, writing the number for {var}. In the first
// case the body is "\n  x{i};\n", so "a\n" plus three copies plus "\nb" gives the expected string.
// An empty or reversed range leaves nothing, and braces naming another variable stay as written.
TEST(RendererProgramSource, LoopsUnroll) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"a\n#pragma for i in range(0, 3)\n  x{i};\n#pragma endFor\nb", "a\n\n  x0;\n\n  x1;\n\n  x2;\n\nb"},
        {"#pragma for i in range(2, 2)\nx{i};\n#pragma endFor", ""},
        {"#pragma for i in range(5, 1)\nx{i};\n#pragma endFor!", "!"},
        {"#pragma for j in range( 1 ,2 ) y{j}{i}#pragma endFor", " y1{i}"},
        // Two blocks; the body ends at the nearest endFor.
        {"#pragma for i in range(0, 2)[{i}]#pragma endFor-#pragma for k in range(0, 1)({k})#pragma endFor",
         "[0][1]-(0)"},
        // Not a loop: kept as written.
        {"#pragma for i in range(a, 2) x #pragma endFor", "#pragma for i in range(a, 2) x #pragma endFor"},
        {"#pragma for i in range(0, 2) no end", "#pragma for i in range(0, 2) no end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramLib::unrollLoops(c.source), c.expected) << c.source;
    }
    // A bound given by a define reads its number once names are replaced.
    const Pass::DefineMap defines{{"KL_NUM_LIGHTS", Value(4)}};
    const std::string source = ProgramLib::buildSource(
        "for (int i = 0; i < KL_NUM_LIGHTS; i++) {}\n#pragma for l in range(0, KL_NUM_LIGHTS)L{l}#pragma endFor",
        {&defines});
    EXPECT_THAT(source, HasSubstr("i < 4;"));
    EXPECT_THAT(source, HasSubstr("L0L1L2L3"));
    // A range too large to unroll is refused, not allocated.
    std::string output = captureStdout(
        [] { EXPECT_EQ(ProgramLib::unrollLoops("#pragma for i in range(0, 999999999999) x{i}#pragma endFor"), ""); });
    EXPECT_THAT(output, HasSubstr("Unroll For Loops Error"));
}

// A leading #version line is kept above the define block; without one the block starts the source.
TEST(RendererProgramSource, AVersionLineStaysFirst) {
    const Pass::DefineMap defines{{"A", Value(1)}};
    EXPECT_EQ(ProgramLib::buildSource("#version 300 es\nvoid main() {}", {&defines}),
              "#version 300 es\n#define A 1\n\nvoid main() {}");
    EXPECT_EQ(ProgramLib::buildSource("void main() {}", {&defines}), "#define A 1\n\nvoid main() {}");
}

// The fixture supplies the device that the library builds its programs on.
class RendererProgramLib : public GfxTest {};

TEST_F(RendererProgramLib, ProgramsAreBuiltOncePerTemplateAndDefines) {
    std::vector<ProgramLib::Template> templates = rendererTemplates();
    // Gives the first template a USE_TINT define entry so its program can vary with that define.
    templates[0].defines = {Value(keel::ValueMap{{"name", Value("USE_TINT")}}), Value(keel::ValueMap{})};
    ProgramLib lib(device(), templates);
    const std::string output = captureStdout([&] { EXPECT_FALSE(lib.define("unlit", "bad", "bad", {})); });
    EXPECT_THAT(output, HasSubstr("W/renderer (194): Failed to define shader unlit: already exists."));

    // Templates are looked up by the std::hash of their name, and programs by that hash together
    // with the hash of the defines.
    const size_t unlit = std::hash<std::string>{}("unlit");
    const Pass::DefineMap off{{"USE_TINT", Value(false)}};
    const Pass::DefineMap on{{"USE_TINT", Value(true)}};
    Program* first = lib.getProgram(unlit, Pass::hashDefines(off), {&off});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLinked()) << "the first definition's sources are used";
    EXPECT_EQ(first->getKey(), ProgramLib::programKey(unlit, Pass::hashDefines(off)));
    Program* second = lib.getProgram(unlit, Pass::hashDefines(on), {&on});
    EXPECT_NE(second, first);
    // A second request with the same template and defines returns the cached pointer, so only two
    // programs exist after four requests.
    EXPECT_EQ(lib.getProgram(unlit, Pass::hashDefines(off), {&off}), first);
    EXPECT_EQ(lib.getProgram(unlit, Pass::hashDefines(on), {&on}), second);
    EXPECT_EQ(lib.getCachedProgramCount(), 2u);
    // An unknown template hash yields nullptr.
    EXPECT_EQ(lib.getProgram(std::hash<std::string>{}("none"), 0, {}), nullptr);
}

} // namespace
} // namespace keeltest
