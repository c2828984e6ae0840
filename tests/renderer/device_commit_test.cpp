// What the device sends GL at each draw: the defaults, the filtering of
// unchanged state, the commit order, and the full re-apply after GL was
// changed behind its back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/Texture.h"
#include "support/GLRecorder.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::renderer::DeviceGraphics;
using keel::renderer::Program;
using keel::renderer::Texture;
using keel::renderer::Texture2D;
using testing::ElementsAre;
using testing::IsEmpty;

// The recorded calls that change draw state (no buffer or attribute set-up).
std::vector<std::string> stateCalls(const std::vector<std::string>& calls) {
    // Only calls that change draw state are kept; streams, program, uniforms and the draw itself
    // are left out.
    std::vector<std::string> state;
    for (const std::string& call : calls) {
        for (const char* name : {"glEnable(", "glDisable(", "glBlend", "glDepth", "glStencil", "glCullFace("}) {
            // rfind at position 0 tests whether the call starts with the prefix.
            if (call.rfind(name, 0) == 0) {
                state.push_back(call);
                // Stopping at the first matching prefix keeps each call in the result at most
                // once.
                break;
            }
        }
    }
    return state;
}

// Index of the first call starting with `prefix`, or -1.
int firstIndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    // Uses the same prefix test as stateCalls.
    auto it = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

// Each test gets a device from GfxTest, a program built from the colour shaders, and a full-screen
// quad.
class DeviceCommit : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        program = makeProgram(kPositionUvVertexShader, kColorFragmentShader);
        quad = makeFullQuad();
    }
    // Sets the quad and the program and draws it, recording the calls.
    std::vector<std::string> recordDraw(Program* drawn = nullptr) {
        // The buffer and program are set before recording starts, so the recorded calls are the
        // ones draw emits when it commits.
        device()->setVertexBuffer(0, quad);
        device()->setProgram(drawn != nullptr ? drawn : program);
        GLRecorder::start();
        device()->draw(0, 6);
        return GLRecorder::stop();
    }
    Texture2D* makeTexture() {
        auto* texture = keep(new Texture2D());
        Texture::Options options;
        // Only the format is set; the remaining options keep their defaults.
        options.glFormat = GL_RGBA;
        texture->init(device(), options);
        return texture;
    }

    Program* program = nullptr;
    keel::renderer::VertexBuffer* quad = nullptr;
};

TEST_F(DeviceCommit, FirstDrawSendsNoStateOnlyStreamsProgramAndDraw) {
    const std::vector<std::string> calls = recordDraw();
    // The device's default state needs no enable or disable on the first draw.
    EXPECT_THAT(stateCalls(calls), IsEmpty());
    EXPECT_THAT(GLRecorder::only(calls, "glUseProgram"),
                ElementsAre("glUseProgram(" + std::to_string(program->getHandle()) + ")"));
    // The colour program reads only the position.
    EXPECT_THAT(GLRecorder::only(calls, "glVertexAttribPointer"),
                ElementsAre(testing::EndsWith(", 2, 5126, 0, 16, 0)")));
    // 4 is GL_TRIANGLES; six vertices make the quad's two triangles.
    EXPECT_THAT(GLRecorder::only(calls, "glDrawArrays"), ElementsAre("glDrawArrays(4, 0, 6)"));
    EXPECT_EQ(device()->getDrawCalls(), 1u);
}

TEST_F(DeviceCommit, AnIdenticalSecondDrawSendsOnlyTheDraw) {
    device()->setUniformVec4(hashOf("u_color"), 1, 0, 0, 1);
    recordDraw();
    // Everything already matches GL after the first draw, so only the draw itself is sent.
    EXPECT_THAT(recordDraw(), ElementsAre("glDrawArrays(4, 0, 6)"));
    // A uniform set again is sent again, and nothing else.
    device()->setUniformVec4(hashOf("u_color"), 0, 1, 0, 1);
    const std::vector<std::string> calls = recordDraw();
    // Exactly the uniform followed by the draw.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0], testing::HasSubstr("glUniform4fv("));
    EXPECT_THAT(calls[0], testing::HasSubstr("[0, 1, 0, 1]"));
}

TEST_F(DeviceCommit, StateIsCommittedInOrder) {
    recordDraw();
    // A program with a texture uniform, so that texture and uniform calls appear in the commit.
    Program* other = makeProgram(kPositionUvVertexShader, kTextureFragmentShader);
    device()->enableBlend();
    device()->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    device()->enableDepthTest();
    device()->enableStencilTest();
    // Mode 0 turns culling off, which shows up as glDisable(GL_CULL_FACE).
    device()->setCullMode(0);
    device()->setTexture(hashOf("u_texture"), makeTexture(), 1);
    const std::vector<std::string> calls = recordDraw(other);
    // The numbers are GL_BLEND 3042, GL_DEPTH_TEST 2929, GL_STENCIL_TEST 2960 and GL_CULL_FACE
    // 2884.
    const int blend = firstIndexOf(calls, "glEnable(3042)");
    const int depth = firstIndexOf(calls, "glEnable(2929)");
    const int stencil = firstIndexOf(calls, "glEnable(2960)");
    const int cull = firstIndexOf(calls, "glDisable(2884)");
    // This local shadows the fixture's program member for the rest of the test.
    const int program = firstIndexOf(calls, "glUseProgram(");
    const int texture = firstIndexOf(calls, "glActiveTexture(");
    const int uniform = firstIndexOf(calls, "glUniform1i(");
    const int drawCall = firstIndexOf(calls, "glDrawArrays(");
    // The commit order is blend, depth, stencil, cull, program, textures, uniforms and then the
    // draw; the blend check against 0 also guards against a missing call.
    EXPECT_TRUE(blend >= 0 && blend < depth && depth < stencil && stencil < cull && cull < program &&
                program < texture && texture < uniform && uniform < drawCall)
        << testing::PrintToString(calls);
    EXPECT_THAT(GLRecorder::only(calls, "glBlendFunc"), ElementsAre("glBlendFunc(770, 771)"));
    // The sampler uniform receives the texture's slot, 1.
    EXPECT_THAT(GLRecorder::only(calls, "glUniform1i"), ElementsAre(testing::EndsWith(", 1)")));
}

// Each case starts from a draw at the defaults, applies its setter, and expects exactly these
// state calls on the next draw.
TEST_F(DeviceCommit, RenderStateRules) {
    const struct {
        const char* name;
        // A plain function pointer; the capture-less lambdas below convert to it.
        void (*set)(DeviceGraphics*);
        std::vector<std::string> expected;
    } cases[] = {
        {"a depth write turns the test on with ALWAYS", [](DeviceGraphics* d) { d->enableDepthWrite(); },
         {"glDepthMask(1)", "glEnable(2929)", "glDepthFunc(519)"}},
        {"a constant blend factor sends the colour",
         [](DeviceGraphics* d) {
             d->enableBlend();
             d->setBlendColor(255, 0, 0, 255);
             d->setBlendFunc(GL_CONSTANT_COLOR, GL_ZERO);
         },
         {"glEnable(3042)", "glBlendColor(1, 0, 0, 1)", "glBlendFunc(32769, 0)", "glBlendEquation(32774)"}},
        {"separate stencil faces",
         [](DeviceGraphics* d) {
             d->enableStencilTest();
             d->setStencilFuncFront(GL_EQUAL, 1, 0xFF);
         },
         {"glEnable(2960)", "glStencilFuncSeparate(1028, 514, 1, 255)", "glStencilMaskSeparate(1028, 255)",
          "glStencilOpSeparate(1028, 7680, 7680, 7680)", "glStencilFuncSeparate(1029, 519, 0, 255)",
          "glStencilMaskSeparate(1029, 255)", "glStencilOpSeparate(1029, 7680, 7680, 7680)"}},
        {"front-face culling", [](DeviceGraphics* d) { d->setCullMode(GL_FRONT); },
         {"glEnable(2884)", "glCullFace(1028)"}},
    };
    for (const auto& c : cases) {
        recordDraw();
        c.set(device());
        // Each case ends with a draw that returns the state to the defaults, so the cases stay
        // independent.
        EXPECT_EQ(stateCalls(recordDraw()), c.expected) << c.name;
        // The draw after goes back to the defaults.
        recordDraw();
    }
}

TEST_F(DeviceCommit, AStencilTestTurnedOffStillSendsItsStateFirst) {
    device()->enableStencilTest();
    device()->setStencilFunc(GL_EQUAL, 3, 0x0F);
    recordDraw();
    // The second draw is back at the defaults. It resets the stencil function, mask and ops to
    // GL_ALWAYS, 255 and GL_KEEP before disabling the test.
    EXPECT_EQ(stateCalls(recordDraw()),
              (std::vector<std::string>{"glStencilFunc(519, 0, 255)", "glStencilMask(255)",
                                        "glStencilOp(7680, 7680, 7680)", "glDisable(2960)"}));
}

TEST_F(DeviceCommit, ClearSendsItsMaskAndPutsDepthBack) {
    GLRecorder::start();
    device()->clear(0, nullptr, 1, 0);
    // With no buffers flagged, only the empty clear is sent.
    EXPECT_THAT(GLRecorder::stop(), ElementsAre("glClear(0)"));

    device()->enableDepthTest();
    device()->setDepthFunc(GL_LEQUAL);
    recordDraw();
    GLRecorder::start();
    // A depth clear of 0.5 after a draw that left the test on with GL_LEQUAL.
    device()->clear(DeviceGraphics::kClearDepth, nullptr, 0.5, 0);
    // The clear turns depth writes on with GL_ALWAYS (519) so that the clear of
    // GL_DEPTH_BUFFER_BIT (256) reaches the buffer. It then restores mask 0 and GL_LEQUAL (515);
    // the depth test stays enabled.
    EXPECT_THAT(GLRecorder::stop(),
                ElementsAre("glClearDepthf(0.5)", "glEnable(2929)", "glDepthMask(1)", "glDepthFunc(519)",
                            "glClear(256)", "glDepthMask(0)", "glDepthFunc(515)"));
}

TEST_F(DeviceCommit, FrameBufferAndViewportCaches) {
    GLRecorder::start();
    device()->setFrameBuffer(nullptr);
    device()->setViewport(0, 0, 0, 0);
    device()->setViewport(0, 0, 8, 8);
    device()->setViewport(0, 0, 8, 8);
    // The null framebuffer and the zero viewport send nothing, and the repeated 8x8 viewport is
    // filtered, so only one viewport call reaches GL.
    EXPECT_THAT(GLRecorder::stop(), ElementsAre("glViewport(0, 0, 8, 8)"));
}

TEST_F(DeviceCommit, UniformsWaitForAProgramThatHasThem) {
    // The colour program has no u_texture, so the value cannot be sent yet.
    device()->setUniformi(hashOf("u_texture"), 2);
    EXPECT_FALSE(GLRecorder::contains(recordDraw(), "glUniform1i"));
    // The record stays dirty so that a later program having the uniform will receive it.
    EXPECT_TRUE(device()->getUniformRecord(hashOf("u_texture"))->dirty);
    Program* textured = makeProgram(kPositionUvVertexShader, kTextureFragmentShader);
    EXPECT_THAT(GLRecorder::only(recordDraw(textured), "glUniform1i"), ElementsAre(testing::EndsWith(", 2)")));
    // Sent again whenever the program changes back to one that has it.
    recordDraw();
    // Switching away to the colour program and back sends the value again.
    EXPECT_TRUE(GLRecorder::contains(recordDraw(textured), "glUniform1i"));
}

TEST_F(DeviceCommit, AUniformRecordFollowsTheTypeOfItsLatestValue) {
    Program* textured = makeProgram(kPositionUvVertexShader, kTextureFragmentShader);
    device()->setUniformf(hashOf("u_texture"), 7.5f);
    // The texture set after the float replaces it, so the record becomes an integer holding the
    // slot.
    device()->setTexture(hashOf("u_texture"), makeTexture(), 1);
    EXPECT_TRUE(device()->getUniformRecord(hashOf("u_texture"))->isInt);
    EXPECT_THAT(GLRecorder::only(recordDraw(textured), "glUniform1i"), ElementsAre(testing::EndsWith(", 1)")));
}

TEST_F(DeviceCommit, TheFullTextureArrayIsAccepted) {
    // A texture for every unit in slots 0 to units - 1 is the largest array accepted.
    const int units = device()->getMaxTextureUnits();
    std::vector<Texture*> textures;
    std::vector<int> slots;
    for (int i = 0; i < units; ++i) {
        textures.push_back(makeTexture());
        slots.push_back(i);
    }
    device()->setTextureArray(hashOf("u_textures"), textures, slots);
    ASSERT_NE(device()->getUniformRecord(hashOf("u_textures")), nullptr);
    EXPECT_EQ(device()->getUniformRecord(hashOf("u_textures"))->count, static_cast<size_t>(units));

    // One more texture, a slot past the units, or too few slots: refused.
    textures.push_back(makeTexture());
    // units + 1 textures with slots up to units is one texture too many.
    slots.push_back(units);
    device()->setTextureArray(hashOf("more"), textures, slots);
    textures.pop_back();
    // Each slot equals units, one past the last valid slot.
    device()->setTextureArray(hashOf("far"), textures, std::vector<int>(textures.size(), units));
    // One slot for more textures than that.
    device()->setTextureArray(hashOf("few"), textures, {0});
    for (const char* refused : {"more", "far", "few"}) {
        EXPECT_EQ(device()->getUniformRecord(hashOf(refused)), nullptr) << refused;
    }
}

TEST_F(DeviceCommit, AProgramLinkedLateIsUsedOnceLinked) {
    auto* late = keep(new Program());
    // Initialised but not yet linked.
    late->init(device(), kPositionUvVertexShader, kColorFragmentShader);
    recordDraw(late);
    // An unlinked program is never bound, so no glUseProgram is sent.
    EXPECT_FALSE(GLRecorder::contains(recordDraw(late), "glUseProgram"));
    late->link();
    const std::vector<std::string> calls = recordDraw(late);
    EXPECT_THAT(GLRecorder::only(calls, "glUseProgram"),
                ElementsAre("glUseProgram(" + std::to_string(late->getHandle()) + ")"));
    // Its attribute gets its pointer too.
    EXPECT_EQ(GLRecorder::only(calls, "glVertexAttribPointer").size(), 1u);
}

TEST_F(DeviceCommit, AStaleMarkReappliesTheWholeState) {
    device()->setUniformVec4(hashOf("u_color"), 1, 0, 0, 1);
    recordDraw();
    // Called on the class, it makes the next draw send every piece of state rather than only the
    // changes.
    DeviceGraphics::markStateStale();
    EXPECT_TRUE(device()->isStateStale());
    const std::vector<std::string> calls = recordDraw();
    EXPECT_FALSE(device()->isStateStale());
    // The list includes defaults that no earlier draw sent, such as the colour mask,
    // GL_SCISSOR_TEST (3089) off and the framebuffer binding.
    for (const char* expected : {"glDisable(3042)", "glDisable(2929)", "glDepthMask(0)", "glStencilFunc(",
                                 "glDisable(2960)", "glEnable(2884)", "glCullFace(1029)", "glUseProgram(",
                                 "glVertexAttribPointer(", "glUniform4fv(",
                                 "glColorMask(1, 1, 1, 1)", "glDisable(3089)", "glBindFramebuffer("}) {
        EXPECT_GE(firstIndexOf(calls, expected), 0) << expected;
    }
    // And then filters again.
    EXPECT_THAT(recordDraw(), ElementsAre("glDrawArrays(4, 0, 6)"));
}

TEST_F(DeviceCommit, AResetOfTheStateCacheMakesTheStateStale) {
    recordDraw();
    // Resetting the GL state cache leaves the device's filtered state out of step, so it is marked
    // stale as well.
    keel::glcache::reset();
    EXPECT_TRUE(device()->isStateStale());
    const std::vector<std::string> calls = recordDraw();
    EXPECT_TRUE(GLRecorder::contains(calls, "glUseProgram"));
    // The cache forgot its enables: they reach GL again.
    EXPECT_TRUE(GLRecorder::contains(calls, "glEnableVertexAttribArray"));
}

TEST_F(DeviceCommit, DrawsThatWouldReadPastABufferAreSkipped) {
    auto* indices = keep(new keel::renderer::IndexBuffer());
    // Six indices, matching the quad's six vertices.
    const uint16_t six[] = {0, 1, 2, 3, 4, 5};
    indices->init(device(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, six, sizeof(six), 6);
    const struct {
        const char* name;
        size_t base;
        int32_t count;
        bool indexed;
        bool drawn;
    } cases[] = {
        {"all indices", 0, 6, true, true},   {"one index too many", 1, 6, true, false},
        {"a base past the end", 7, 0, true, false}, {"all vertices", 0, 6, false, true},
        {"vertices past the end", 3, 4, false, false}, {"a huge base", SIZE_MAX / 2, 1, true, false},
        {"a negative count", 0, -1, false, false},
    };
    for (const auto& c : cases) {
        device()->setVertexBuffer(0, quad);
        device()->setProgram(program);
        // Without an index buffer the draw is a glDrawArrays over the vertices.
        device()->setIndexBuffer(c.indexed ? indices : nullptr);
        GLRecorder::start();
        device()->draw(c.base, c.count);
        const std::vector<std::string> calls = GLRecorder::stop();
        EXPECT_EQ(GLRecorder::contains(calls, c.indexed ? "glDrawElements" : "glDrawArrays"), c.drawn) << c.name;
    }
    // A destroyed index buffer is never read.
    indices->destroy();
    device()->setVertexBuffer(0, quad);
    device()->setProgram(program);
    device()->setIndexBuffer(indices);
    GLRecorder::start();
    device()->draw(0, 6);
    // The destroyed index buffer is set again, yet no indexed draw reaches GL.
    EXPECT_FALSE(GLRecorder::contains(GLRecorder::stop(), "glDrawElements"));
}

TEST_F(DeviceCommit, NoAttributeStaysEnabledOnABufferThatIsGone) {
    recordDraw();
    quad->destroy();
    device()->setProgram(program);
    // A draw of zero vertices over the destroyed quad; captureStdout keeps whatever it prints out
    // of the test's output.
    captureStdout([&] { device()->draw(0, 0); });
    GLint enabled = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    // Attribute 0 was enabled by the first draw and must now be off, since its buffer is gone.
    EXPECT_EQ(enabled, 0);
    // The same buffer object, destroyed, set again: its attributes stay off.
    recordDraw();
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    // Setting the same destroyed buffer again must not re-enable its attribute.
    EXPECT_EQ(enabled, 0);
}

TEST_F(DeviceCommit, AFormatSwappedOnTheSameBufferRepointsTheAttributes) {
    recordDraw();
    auto* swapped = keep(
        new keel::renderer::VertexFormat({{"a_uv0", 2, GL_FLOAT, false}, {"a_position", 2, GL_FLOAT, false}}));
    quad->setFormat(swapped);
    EXPECT_THAT(GLRecorder::only(recordDraw(), "glVertexAttribPointer"),
                ElementsAre(testing::EndsWith(", 2, 5126, 0, 16, 8)")));
}

} // namespace
} // namespace keeltest
