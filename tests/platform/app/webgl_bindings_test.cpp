// What GL's binding points hold: an object a script bound (or a vertex
// attribute reads) outlives its collected script object, and its GL object
// goes once it is both collected and unbound, or at the engine's end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTest.h"

namespace keeltest {
namespace {

using testing::HasSubstr;
using testing::Not;

class WebGLBindings : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        eval("var spare = gl.createBuffer(); gl.bindBuffer(34962, spare); gl.bufferData(34962, 8, 35044);"
             "gl.bindBuffer(34962, null);");
    }
};

struct Binding {
    const char* what;
    // Makes and binds an object whose script object no one keeps; gives its name.
    const char* bind;
    // Binds something else (or nothing) in its place.
    const char* unbind;
    const char* className;
    GLboolean (*exists)(GLuint);
};

// The object is bound inside a function, so only the binding keeps it.
std::string bindAndDrop(const Binding& binding) {
    return "(function () { " + std::string(binding.bind) + " })()";
}

TEST_F(WebGLBindings, BoundObjectsOutliveTheirScriptObjects) {
    const Binding bindings[] = {
        {"array buffer", "var o = gl.createBuffer(); gl.bindBuffer(34962, o); return o._id;",
         "gl.bindBuffer(34962, null)", "WebGLBuffer", glIsBuffer},
        {"element buffer", "var o = gl.createBuffer(); gl.bindBuffer(34963, o); return o._id;",
         "gl.bindBuffer(34963, spare)", "WebGLBuffer", glIsBuffer},
        {"vertex attribute",
         "var o = gl.createBuffer(); gl.bindBuffer(34962, o); gl.bufferData(34962, 8, 35044);"
         "gl.vertexAttribPointer(3, 2, 5126, false, 0, 0); gl.bindBuffer(34962, null); return o._id;",
         "gl.bindBuffer(34962, spare); gl.vertexAttribPointer(3, 2, 5126, false, 0, 0)", "WebGLBuffer", glIsBuffer},
        {"texture of unit 2",
         "gl.activeTexture(33986); var o = gl.createTexture(); gl.bindTexture(3553, o); gl.activeTexture(33984);"
         "return o._id;",
         "gl.activeTexture(33986); gl.bindTexture(3553, null); gl.activeTexture(33984)", "WebGLTexture",
         glIsTexture},
        {"cube map", "var o = gl.createTexture(); gl.bindTexture(34067, o); return o._id;",
         "gl.bindTexture(34067, null)", "WebGLTexture", glIsTexture},
        {"render buffer", "var o = gl.createRenderbuffer(); gl.bindRenderbuffer(36161, o); return o._id;",
         "gl.bindRenderbuffer(36161, null)", "WebGLRenderbuffer", glIsRenderbuffer},
        {"frame buffer", "var o = gl.createFramebuffer(); gl.bindFramebuffer(36160, o); return o._id;",
         "gl.bindFramebuffer(36160, null)", "WebGLFramebuffer", glIsFramebuffer},
        // The same through the command buffer.
        {"array buffer by command",
         "var o = gl.createBuffer(); gl._flushCommands(3, new Float32Array([3, 34962, o._id]), 0); return o._id;",
         "gl._flushCommands(3, new Float32Array([3, 34962, 0]), 0)", "WebGLBuffer", glIsBuffer},
        {"vertex attribute by command",
         "var o = gl.createBuffer(); gl.bindBuffer(34962, o); gl.bufferData(34962, 8, 35044);"
         "gl._flushCommands(10, new Float32Array([96, 5, 2, 5126, 0, 0, 0, 3, 34962, 0]), 0); return o._id;",
         "gl.bindBuffer(34962, spare); gl._flushCommands(7, new Float32Array([96, 5, 2, 5126, 0, 0, 0]), 0)",
         "WebGLBuffer", glIsBuffer},
        {"texture by command",
         "var o = gl.createTexture(); gl._flushCommands(3, new Float32Array([6, 3553, o._id]), 0); return o._id;",
         "gl._flushCommands(3, new Float32Array([6, 3553, 0]), 0)", "WebGLTexture", glIsTexture},
        {"render buffer by command",
         "var o = gl.createRenderbuffer(); gl._flushCommands(3, new Float32Array([5, 36161, o._id]), 0);"
         "return o._id;",
         "gl._flushCommands(3, new Float32Array([5, 36161, 0]), 0)", "WebGLRenderbuffer", glIsRenderbuffer},
        {"frame buffer by command",
         "var o = gl.createFramebuffer(); gl._flushCommands(3, new Float32Array([4, 36160, o._id]), 0);"
         "return o._id;",
         "gl._flushCommands(3, new Float32Array([4, 36160, 0]), 0)", "WebGLFramebuffer", glIsFramebuffer},
    };
    for (const Binding& binding : bindings) {
        const GLuint name = eval(bindAndDrop(binding)).toUint32();
        const std::string destroyed = "Destroy " + std::string(binding.className) + " (" + std::to_string(name) + ")";
        ASSERT_NE(name, 0u) << binding.what;
        EXPECT_THAT(collect(), Not(HasSubstr(destroyed))) << binding.what;
        EXPECT_TRUE(binding.exists(name)) << binding.what;
        // Collected already: it goes as it is let go.
        EXPECT_THAT(run(binding.unbind).out, HasSubstr(destroyed + " by GC\n")) << binding.what;
        EXPECT_FALSE(binding.exists(name)) << binding.what;
        EXPECT_EQ(getError(), GL_NO_ERROR) << binding.what;
    }
}

TEST_F(WebGLBindings, ABindingGLRefusedHoldsNothingNew) {
    // A cube map cannot be bound as a 2D texture: the 2D binding keeps the
    // texture it had, and that one stays alive.
    const GLuint kept = eval("(function () { var t = gl.createTexture(); gl.bindTexture(3553, t);"
                             "var cube = gl.createTexture(); gl.bindTexture(34067, cube); gl.bindTexture(34067, null);"
                             "gl.bindTexture(3553, cube); return t._id; })()")
                            .toUint32();
    EXPECT_EQ(getError(), GL_INVALID_OPERATION);
    EXPECT_THAT(collect(), Not(HasSubstr("Destroy WebGLTexture (" + std::to_string(kept) + ")")));
    EXPECT_TRUE(glIsTexture(kept));
    EXPECT_THAT(run("gl.bindTexture(3553, null)").out,
                HasSubstr("Destroy WebGLTexture (" + std::to_string(kept) + ") by GC\n"));
}

TEST_F(WebGLBindings, DeletingWhatOnlyABindingHolds) {
    // The script object is gone; a delete command still reaches the GL
    // object by name, and the binding lets go of the native object, which
    // then goes without deleting anything twice.
    const struct {
        const char* bind;
        int opcode;
        GLenum binding;
        GLboolean (*exists)(GLuint);
    } cases[] = {
        {"var o = gl.createTexture(); gl.bindTexture(3553, o); return o._id;", 31, GL_TEXTURE_BINDING_2D,
         glIsTexture},
        {"var o = gl.createFramebuffer(); gl.bindFramebuffer(36160, o); return o._id;", 27, GL_FRAMEBUFFER_BINDING,
         glIsFramebuffer},
    };
    const GLint viewFramebuffer = integer(GL_FRAMEBUFFER_BINDING);
    for (const auto& c : cases) {
        const GLuint name = eval("(function () { " + std::string(c.bind) + " })()").toUint32();
        collect();
        ASSERT_TRUE(c.exists(name)) << c.opcode;
        const Output deleted =
            run("gl._flushCommands(2, new Float32Array([" + std::to_string(c.opcode) + ", " + std::to_string(name) +
                "]), 0)");
        EXPECT_FALSE(c.exists(name)) << c.opcode;
        EXPECT_THAT(deleted.out + collect(), Not(HasSubstr("Destroy WebGL"))) << c.opcode;
        EXPECT_EQ(integer(c.binding), c.binding == GL_FRAMEBUFFER_BINDING ? viewFramebuffer : 0) << c.opcode;
        EXPECT_EQ(getError(), GL_NO_ERROR) << c.opcode;
    }
}

TEST_F(WebGLBindings, TheEnginesEndLetsGo) {
    const GLuint texture =
        eval("(function () { var o = gl.createTexture(); gl.bindTexture(3553, o); return o._id; })()").toUint32();
    const GLuint buffer = eval("(function () { var o = gl.createBuffer(); gl.bindBuffer(34962, o);"
                               "gl.bufferData(34962, 8, 35044); gl.vertexAttribPointer(0, 2, 5126, false, 0, 0);"
                               "gl.bindBuffer(34962, null); return o._id; })()")
                             .toUint32();
    collect();
    ASSERT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(glIsBuffer(buffer));
    restartAndWait();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsBuffer(buffer));
}

} // namespace
} // namespace keeltest
