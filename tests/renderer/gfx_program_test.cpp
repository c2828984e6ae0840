// Programs: link and reflection, and the uniform upload rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/GLRecorder.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::renderer::Program;
using testing::ElementsAre;
using testing::HasSubstr;

// Each uniform is used in gl_FragColor so that the linker keeps it active and reflection reports
// it. Since lights[3] is read, the array keeps all 4 elements.
const char* const kUniformsFragmentShader = R"(
precision mediump float;
uniform vec4 lights[4];
uniform vec4 tint;
uniform sampler2D u_texture;
uniform float scale;
uniform mat4 matrix;
void main() {
    gl_FragColor = (lights[0] + lights[3] + tint) * scale * matrix + texture2D(u_texture, vec2(0.5));
}
)";

class GfxProgram : public GfxTest {
protected:
    // Searches the reflected uniforms by name. A missing name fails the test and returns a static
    // default Uniform, so the loop can go on.
    const Program::Uniform& uniform(Program* program, const char* name) {
        for (const Program::Uniform& u : program->getUniforms()) {
            if (u.name == name) {
                return u;
            }
        }
        ADD_FAILURE() << "no uniform " << name;
        static Program::Uniform none;
        return none;
    }
};

TEST_F(GfxProgram, UniformsUploadWhatTheirTypeAndSizeAllow) {
    Program* program = makeProgram(kPositionUvVertexShader, kUniformsFragmentShader);
    glUseProgram(program->getHandle());
    const Program::Uniform& lights = uniform(program, "lights");
    // An array reports its element count, while a plain uniform such as tint reports -1.
    EXPECT_EQ(lights.size, 4);
    EXPECT_EQ(lights.hash, hashOf("lights"));
    EXPECT_EQ(uniform(program, "tint").size, -1);

    // 40 floats make 160 bytes, which is ten vec4s.
    std::vector<float> values(40, 0.5f);
    // The vec4 count sent is the smallest of three values: the requested count, the uniform's size
    // (1 when not an array) and what the bytes hold. So 160 bytes give 4 for lights, 20 bytes give
    // 20 / 16 = 1, and 8 bytes give nothing. With the int flag a float uniform reads an int, and a
    // sampler truncates the float 3.7 to 3.
    const struct {
        const char* name;
        size_t bytes;
        bool isInt;
        size_t count;
        const char* expected; // the first recorded call, or "" for none
    } cases[] = {
        {"lights", 160, false, 10, "glUniform4fv(L, 4, "},
        {"lights", 160, false, 2, "glUniform4fv(L, 2, "},
        {"lights", 20, false, 10, "glUniform4fv(L, 1, "}, // only as many as the bytes hold
        {"tint", 160, false, 5, "glUniform4fv(L, 1, "},
        {"tint", 8, false, 1, ""}, // fewer bytes than one vec4
        {"matrix", 4, false, 1, ""},
        {"scale", 4, true, 1, "glUniform1f(L, 1)"},
        {"u_texture", 4, false, 1, "glUniform1i(L, 3)"},
    };
    for (const auto& c : cases) {
        const Program::Uniform& u = uniform(program, c.name);
        std::vector<uint8_t> bytes(c.bytes);
        if (std::string(c.name) == "scale") {
            const int32_t one = 1;
            std::memcpy(bytes.data(), &one, 4);
        } else if (std::string(c.name) == "u_texture") {
            const float value = 3.7f;
            std::memcpy(bytes.data(), &value, 4);
        } else {
            std::memcpy(bytes.data(), values.data(), c.bytes);
        }
        GLRecorder::start();
        u.setUniform(bytes.data(), bytes.size(), c.isInt, c.count);
        const std::vector<std::string> calls = GLRecorder::stop();
        std::string expected = c.expected;
        // Puts the uniform's real location in place of the 'L' placeholder before matching.
        const size_t at = expected.find('L');
        if (at != std::string::npos) {
            expected.replace(at, 1, std::to_string(u.location));
        }
        // An empty expectation means the upload must make no GL call at all.
        if (expected.empty()) {
            EXPECT_TRUE(calls.empty()) << c.name << " " << c.bytes;
        } else {
            ASSERT_FALSE(calls.empty()) << c.name;
            EXPECT_THAT(calls[0], testing::StartsWith(expected)) << c.name << " " << c.bytes;
        }
    }
}

// Each new program takes the next id. Calling link on a program that is already linked makes no GL
// call and keeps its handle.
TEST_F(GfxProgram, IdsCountUpAndALinkedProgramIsNotLinkedAgain) {
    Program* first = makeProgram(kPositionUvVertexShader, kColorFragmentShader);
    Program* second = makeProgram(kPositionUvVertexShader, kColorFragmentShader);
    EXPECT_EQ(second->getID(), first->getID() + 1);
    const GLuint handle = first->getHandle();
    GLRecorder::start();
    first->link();
    EXPECT_TRUE(GLRecorder::stop().empty());
    EXPECT_EQ(first->getHandle(), handle);
    ASSERT_EQ(first->getAttributes().size(), 1u);
    EXPECT_EQ(first->getAttributes()[0].name, "a_position");
    EXPECT_EQ(first->getAttributes()[0].hash, hashOf("a_position"));
}

// A bad fragment shader makes link log the compile error together with the source, and leaves the
// program unlinked with handle 0. A later init with valid sources followed by link succeeds, while
// init without a device fails.
TEST_F(GfxProgram, AFailedCompileIsLoggedAndLinkTriesAgain) {
    auto* program = keep(new Program());
    ASSERT_TRUE(program->init(device(), kPositionUvVertexShader, "void main() { not glsl }"));
    const std::string log = captureStdout([&] { program->link(); });
    EXPECT_THAT(log, HasSubstr("E/renderer (86): ERROR: Failed to compile shader:\nvoid main() { not glsl }"));
    EXPECT_THAT(log, HasSubstr("E/renderer (89): "));
    EXPECT_FALSE(program->isLinked());
    EXPECT_EQ(program->getHandle(), 0u);

    ASSERT_TRUE(program->init(device(), kPositionUvVertexShader, kColorFragmentShader));
    program->link();
    EXPECT_TRUE(program->isLinked());
    EXPECT_FALSE(keep(new Program())->init(nullptr, "", ""));
}

} // namespace
} // namespace keeltest
