// What `__gl` functions do with their arguments and what their queries
// answer: argument kinds, uniform values (direct and as commands), the
// replaced formats and doubled attachments, the targets and frame buffers
// WebGL refuses, and the query tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTest.h"
#include "base/Configuration.h"
#include "platform/linux/KLEAGLView.h"

namespace keeltest {
namespace {

using testing::HasSubstr;

// Adds nothing to WebGLTest. Every test here uses its gl object and its eval, run, getError and
// integer helpers.
class WebGLFunctions : public WebGLTest {};

// [script giving a text, the text]
struct Expectation {
    // Script run in the shared engine; its last expression gives the value.
    const char* code;
    // Expected text of that value after toStringForce, so null and undefined compare as text.
    const char* text;
};

// Runs the cases in order in one engine, so what an earlier case sets is still there for later
// ones: bindings, programs, variables and pending GL errors. Reordering or removing a case can
// change the next case's result.
void expectTexts(const Expectation* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(WebGLTest::eval(cases[i].code).toStringForce(), cases[i].text) << cases[i].code;
    }
}

// Each case sets a state and reads it back through getParameter. The cases depend on the state
// left by the ones before them.
TEST_F(WebGLFunctions, ArgumentKinds) {
    const Expectation cases[] = {
        // Unsigned: truncated, negatives saturate to 0, booleans are 0 or 1.
        {"gl.stencilMask(3.9); gl.getParameter(2968)", "3"},
        {"gl.stencilMask(-1); gl.getParameter(2968)", "0"},
        {"gl.stencilMask(true); gl.getParameter(2968)", "1"},
        // GL booleans are the low 8 bits: 256 is false.
        {"gl.colorMask(256, 1, 1, 1); gl.getParameter(3107).join()", "false,true,true,true"},
        {"gl.colorMask(1, 1, 1, 1); gl.getParameter(3107).join()", "true,true,true,true"},
        // Floats refuse what is not a number.
        {"gl.clearColor(0.5, 0, 0, 1); gl.clearColor('1', 0, 0, 1); gl.getParameter(3106)[0]", "0.5"},
        {"gl.lineWidth(NaN); gl.getError()", "0"},
    };
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // Together with the case above that gets 0 from getError, this shows that a NaN line width is
    // refused while the arguments are converted, so GL never sees the call.
    EXPECT_THAT(run("gl.lineWidth(NaN)").err, HasSubstr("Error processing arguments"));
}

// The size query gives the byte count. null data gives size 0, and three Uint16 elements give 3 ×
// 2 = 6 bytes. Writing 2 bytes at offset 2 ends at 4 and fits in the 6; at offset 5 it would end
// at 7, past the end, and the error is expected. Querying with no buffer bound gives null and
// leaves an error that the next case reads.
TEST_F(WebGLFunctions, BuffersRenderbuffersAndAttachments) {
    const Expectation cases[] = {
        {"var b = gl.createBuffer(); gl.bindBuffer(34962, b); gl.bufferData(34962, 1024, 35044);"
         "gl.getBufferParameter(34962, 34660)",
         "1024"},
        {"gl.bufferData(34962, null, 35044); gl.getBufferParameter(34962, 34660)", "0"},
        {"gl.bufferData(34962, new Uint16Array(3), 35048); gl.getBufferParameter(34962, 34660)", "6"},
        {"gl.bufferSubData(34962, 2, new Uint8Array([1, 2])); gl.getError()", "0"},
        {"gl.bufferSubData(34962, 5, new Uint8Array([1, 2])); gl.getError()", "1281"},
        {"gl.bindBuffer(34962, null); gl.getBufferParameter(34962, 34660)", "null"},
        {"gl.getError()", "1282"},
        {"var rb = gl.createRenderbuffer(); gl.bindRenderbuffer(36161, rb);"
         "gl.renderbufferStorage(36161, 34041, 4, 4); gl.getRenderbufferParameter(36161, 36164)",
         "35056"},
        {"var fb = gl.createFramebuffer(); gl.bindFramebuffer(36160, fb);"
         "gl.framebufferRenderbuffer(36160, 33306, 36161, rb);"
         "[gl.getFramebufferAttachmentParameter(36160, 36096, 36049) === rb,"
         " gl.getFramebufferAttachmentParameter(36160, 36128, 36049) === rb].join()",
         "true,true"},
        {"var t = gl.createTexture(); gl.bindTexture(3553, t);"
         "gl.texImage2D(3553, 0, 6408, 4, 4, 0, 6408, 5121, null, 0);"
         "gl.framebufferTexture2D(36160, 33306, 3553, t, 0); gl.getError()",
         "1280"},
        {"gl.framebufferTexture2D(36160, 36064, 3553, t, 1); gl.getError()", "1281"},
        {"gl.framebufferTexture2D(36160, 36064, 3553, t, 0); gl.checkFramebufferStatus(36160)", "36053"},
        {"gl.getFramebufferAttachmentParameter(36160, 36064, 36048)", "5890"},
        {"gl.getFramebufferAttachmentParameter(36160, 36064, 36050)", "0"},
        {"gl.getFramebufferAttachmentParameter(36160, 36064, 36052); gl.getError()", "1280"},
        {"gl.getParameter(36006) === fb", "true"},
        {"gl.getParameter(36007) === rb", "true"},
        {"gl.bindFramebuffer(36160, null); gl.getParameter(36006)", "undefined"},
    };
    // The cases run in table order, so the last one leaves no frame buffer bound.
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // A plain object is not a typed array. It is refused with a data-pointer message and an
    // argument error, both on stderr.
    const Output plain = run("gl.bufferData(34962, {}, 35044)");
    EXPECT_THAT(plain.err, HasSubstr("JSB_get_arraybufferview_dataptr: isn't a typed array!\n"));
    EXPECT_THAT(plain.err, HasSubstr("Error processing arguments[ERROR] Failed to invoke JSB_glBufferData"));
}

TEST_F(WebGLFunctions, UniformValues) {
    eval("var p = compileProgram("
         "'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',"
         "'precision mediump float; uniform vec3 u_v3; uniform vec2 u_v2; uniform ivec2 u_i2; uniform float u_f[3];"
         " uniform int u_i; uniform bool u_b; uniform mat4 u_m[2]; uniform sampler2D u_s;"
         " void main() { gl_FragColor = vec4(u_v3, u_v2.x) + vec4(u_i2, u_f[1], float(u_i)) + u_m[1][0]"
         " + (u_b ? vec4(1.0) : vec4(0.0)) + texture2D(u_s, u_v2); }');"
         "gl.useProgram(p); function at(name) { return gl.getUniformLocation(p, name); }"
         "function show(v) { return Array.prototype.join.call(v); }");
    // From these cases, extra vector values are dropped (four values set a vec3 to 1,2,3), and a
    // short Float32Array gives no error. Float32Array 1.5 passed to an integer uniform arrives as
    // the 32-bit pattern of 1.5 read as an integer, 1069547520. A transposed matrix is refused. In
    // the command rows, a vec2 given three values keeps the first two, and integer values truncate
    // toward zero: 1.9 gives 1 and -1.9 gives -1.
    const Expectation cases[] = {
        {"gl.uniform3fv(at('u_v3'), [1, 2, 3, 4]); show(gl.getUniform(p, at('u_v3')))", "1,2,3"},
        {"gl.uniform2fv(at('u_v2'), new Float32Array(1)); gl.getError()", "0"},
        {"gl.uniform2i(at('u_i2'), 7, -7); show(gl.getUniform(p, at('u_i2')))", "7,-7"},
        {"gl.uniform2iv(at('u_i2'), new Int32Array([3, 4])); gl.getUniform(p, at('u_i2')) instanceof Int32Array",
         "true"},
        {"gl.uniform1i(at('u_i'), 9); gl.getUniform(p, at('u_i'))", "9"},
        {"gl.uniform1iv(at('u_i'), new Float32Array([1.5])); gl.getUniform(p, at('u_i'))", "1069547520"},
        {"gl.uniform1i(at('u_b'), 1); gl.getUniform(p, at('u_b'))", "true"},
        {"gl.uniform1fv(at('u_f'), [0.5, 1.5, 2.5]); gl.getUniform(p, at('u_f'))", "0.5"},
        {"var m = new Float32Array(32); m[16] = 8; gl.uniformMatrix4fv(at('u_m'), false, m);"
         "gl.getUniform(p, gl.getUniformLocation(p, 'u_m[1]'))",
         "null"},
        {"gl.getUniform(p, at('u_m'))[0]", "0"},
        {"gl.uniformMatrix4fv(at('u_m'), true, new Float32Array(16)); gl.getError()", "1281"},
        {"gl.uniform1i(at('u_s'), 2); gl.getUniform(p, at('u_s'))", "2"},
        // As commands: one vec2 of three values, integers truncated, a float array and useProgram.
        {"gl._flushCommands(6, new Float32Array([72, at('u_v2'), 3, 5, 6, 7]), 0);"
         "show(gl.getUniform(p, at('u_v2')))",
         "5,6"},
        {"gl._flushCommands(5, new Float32Array([74, at('u_i2'), 2, 1.9, -1.9]), 0);"
         "show(gl.getUniform(p, at('u_i2')))",
         "1,-1"},
        {"gl._flushCommands(8, new Float32Array([68, at('u_f'), 3, 4, 5, 6, 86, p._id]), 0);"
         "gl.getParameter(35725) === p && gl.getUniform(p, at('u_f'))",
         "4"},
        {"gl._flushCommands(8, new Float32Array([83, at('u_v3'), 1, 4, 1, 2, 3, 4]), 0); gl.getError()", "1282"},
    };
    // The whole table runs before the failure logs are checked, all against the same program p.
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // An empty array for a float-array uniform is refused while reading its data, and the refusal
    // is logged.
    EXPECT_THAT(run("gl.uniform1fv(at('u_f'), [])").err,
                HasSubstr("Failed to get array datajsb: ERROR: File scripting/js-bindings/manual/jsb_opengl_manual"));
    // A location the program does not have gives null and logs an unsupported uniform type of -1.
    const Output noUniform = run("gl.getUniform(p, 1000)");
    EXPECT_EQ(noUniform.result, "null");
    EXPECT_THAT(noUniform.err, HasSubstr("[ERROR] (scripting/js-bindings/manual/jsb_opengl_manual, 3804): "
                                         "glGetUniformfv: Uniform Type (-1) not supported\n"));
}

TEST_F(WebGLFunctions, ProgramAndShaderQueries) {
    eval("var p = colorProgram(); var shaders = gl.getAttachedShaders(p);"
         "var broken = gl.createShader(35633); gl.shaderSource(broken, 'void main() { oops }');"
         "gl.compileShader(broken);");
    // Indices past the active attributes, 5 and -1, each give null and leave an error that the
    // next case reads. A shader that failed to compile still reports its type, its source text and
    // a non-empty info log.
    const Expectation cases[] = {
        {"gl.getProgramParameter(p, 35714)", "true"},
        {"gl.getProgramParameter(p, 35721)", "1"},
        {"gl.getProgramParameter(p, 35718)", "1"},
        {"gl.getProgramParameter(p, 35717)", "2"},
        {"gl.getProgramParameter(p, 35719)", "null"},
        {"gl.getShaderParameter(shaders[0], 35713)", "true"},
        {"gl.getShaderParameter(broken, 35713)", "false"},
        {"gl.getShaderParameter(broken, 35663)", "35633"},
        {"gl.getShaderInfoLog(broken).length > 0", "true"},
        {"gl.getShaderInfoLog(shaders[0])", ""},
        {"gl.getShaderSource(broken)", "void main() { oops }"},
        {"gl.getProgramInfoLog(p)", ""},
        {"var a = gl.getActiveAttrib(p, 0); [a instanceof WebGLActiveInfo, a.name, a.size, a.type].join()",
         "true,a_position,1,35664"},
        {"var u = gl.getActiveUniform(p, 0); [u.name, u.size, u.type].join()", "u_color,1,35666"},
        {"gl.getActiveAttrib(p, 5)", "null"},
        {"gl.getError()", "1281"},
        {"gl.getActiveAttrib(p, -1)", "null"},
        {"gl.getError()", "1281"},
        // Refused for no program: the pending error, then GL's own, which is not taken from it.
        {"gl.getAttachedShaders(null)", "null"},
        {"gl.getError()", "1281"},
        {"gl.getError()", "1281"},
        {"gl.getError()", "0"},
        {"gl.getShaderPrecisionFormat(35632, 36338).precision", "23"},
        {"gl.getShaderPrecisionFormat(35632)", "undefined"},
    };
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // A null shader is refused while the arguments are read, with only a log line.
    EXPECT_THAT(run("gl.getShaderParameter(null, 35713)").err, HasSubstr("Error processing arguments"));
    // A shader type that is neither of the two accepted values is logged as unsupported. A
    // precision type that is not a number fails to convert.
    EXPECT_THAT(run("gl.getShaderPrecisionFormat(1, 36338)").err,
                HasSubstr("[ERROR] (scripting/js-bindings/manual/jsb_opengl_manual, 4207): "
                          "Unsupported shadertype: 1\n"));
    EXPECT_THAT(run("gl.getShaderPrecisionFormat(35632, 'x')").err, HasSubstr("Convert precisiontype failed!"));
}

TEST_F(WebGLFunctions, ContextQueries) {
    eval("var p = colorProgram(); var b = floatBuffer([0, 0, 1, 1]);");
    // Vector parameters come back as typed arrays: Int32Array for the viewport and Float32Array
    // for the ranges. Object parameters come back as the same script objects that were bound. A
    // query name that is not a number gives null. A texture parameter name GL refuses leaves an
    // error and reads back undefined. With no texture bound the binding query gives null and no
    // error.
    const Expectation cases[] = {
        {"gl.viewport(1, 2, 30, 40); gl.getParameter(2978) instanceof Int32Array && gl.getParameter(2978).join()",
         "1,2,30,40"},
        {"gl.getParameter(3386).length", "2"},
        {"gl.getParameter(2928) instanceof Float32Array", "true"},
        {"gl.getParameter(34467) instanceof Float32Array && gl.getParameter(34467).length", "0"},
        {"gl.getParameter(35725)", "null"},
        {"gl.useProgram(p); gl.getParameter(35725) === p", "true"},
        {"gl.getParameter(34964) === b", "true"},
        {"typeof gl.getParameter(7938)", "string"},
        {"gl.getParameter(3042)", "false"},
        {"gl.enable(3042); [gl.getParameter(3042), gl.isEnabled(3042)].join()", "true,true"},
        {"gl.pixelStorei(37440, 2); gl.getParameter(37440)", "true"},
        {"gl.pixelStorei(37440, 0); gl.getParameter(37440)", "false"},
        {"gl.getParameter(37443)", "false"},
        {"gl.getParameter('x')", "null"},
        {"gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, 5121, false, 3, 1); gl.getError()", "0"},
        {"gl.getVertexAttrib(0, 34975) === b", "true"},
        {"gl.getVertexAttrib(0, 34338)", "true"},
        {"gl.getVertexAttrib(0, 34340)", "3"},
        {"gl.getVertexAttribOffset(0, 34373)", "1"},
        {"gl.getVertexAttribOffset(0, 34340)", "undefined"},
        {"var t = gl.createTexture(); gl.bindTexture(3553, t); gl.texParameteri(3553, 10241, 9728);"
         "gl.getTexParameter(3553, 10241)",
         "9728"},
        {"gl.texParameterf(3553, 10241, 9729); gl.getTexParameter(3553, 10241)", "9729"},
        {"gl.texParameteri(3553, 33084, 0); gl.getError()", "1280"},
        {"gl.getTexParameter(3553, 33084)", "undefined"},
        {"gl.getError()", "1280"},
        {"gl.bindTexture(3553, null); gl.getParameter(32873)", "null"},
        {"gl.getError()", "0"},
    };
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // A parameter name missing from the query table gives null and logs the name in hex on stdout.
    const Output unknown = run("gl.getParameter(35660)");
    EXPECT_EQ(unknown.result, "null");
    EXPECT_THAT(unknown.out, HasSubstr("glGetIntegerv: pname: 0x8b4c\n"));
    // getParameter checks that it got exactly one argument and logs the count it was given.
    EXPECT_THAT(run("gl.getParameter()").err,
                HasSubstr("[ERROR] (scripting/js-bindings/manual/jsb_opengl_manual, 3873): Wrong argument count passed "
                          "to gl.getParameter, expected: 1, get: 0\n"));

    // The driver's extensions, with what the configuration adds after them.
    keel::Configuration* configuration = keel::Configuration::getInstance();
    // The list always comes back as an Array. The two extensions appear exactly when the
    // configuration reports support for them, and the compressed-format name in the last check is
    // never in it.
    EXPECT_TRUE(eval("gl.getSupportedExtensions() instanceof Array").toBoolean());
    EXPECT_EQ(eval("gl.getSupportedExtensions().indexOf('OES_texture_float') >= 0").toBoolean(),
              configuration->supportsFloatTexture());
    EXPECT_EQ(eval("gl.getSupportedExtensions().indexOf('OES_standard_derivatives') >= 0").toBoolean(),
              configuration->supportsStandardDerivatives());
    EXPECT_FALSE(eval("gl.getSupportedExtensions().indexOf('GL_EXT_texture_compression_s3tc') >= 0").toBoolean());
}

TEST_F(WebGLFunctions, OnlyTheBufferTargetsOfWebGL) {
    // GL ES 3's other targets: a buffer left bound to one would change what
    // the device's uploads (pixel unpack) and reads (pixel pack) use.
    const struct {
        GLenum target;
        GLenum binding;
    } kTargets[] = {
        {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING},
        {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING},
        {GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING},
        {GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING},
        {GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING},
        {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING},
    };
    // b is made and then unbound, so a refused bind below shows up as a zero binding.
    eval("var b = floatBuffer([1, 2]); gl.bindBuffer(34962, null);");
    // For each target, the direct bind, the command-buffer bind and bufferSubData must each give
    // GL_INVALID_ENUM. The zero binding shows that neither bind path bound b.
    for (const auto& t : kTargets) {
        const std::string target = std::to_string(t.target);
        EXPECT_EQ(eval("gl.bindBuffer(" + target + ", b); gl.getError()").toInt32(), GL_INVALID_ENUM) << target;
        EXPECT_EQ(eval("gl._flushCommands(3, new Float32Array([3, " + target + ", b._id]), 0); gl.getError()")
                      .toInt32(),
                  GL_INVALID_ENUM)
            << target;
        EXPECT_EQ(integer(t.binding), 0) << target;
        EXPECT_EQ(eval("gl.bufferSubData(" + target + ", 0, new Uint8Array(1)); gl.getError()").toInt32(),
                  GL_INVALID_ENUM)
            << target;
    }
    // A refused command is skipped, and the batch goes on.
    EXPECT_EQ(eval("gl._flushCommands(6, new Float32Array([3, 35052, b._id, 3, 34962, b._id]), 0);"
                   "[gl.getError(), gl.getParameter(34964) === b].join()")
                  .toString(),
              "1280,true");
}

TEST_F(WebGLFunctions, AttachmentsChangeOnlyScriptFrameBuffers) {
    // Starts from the view's own frame buffer, which no script created.
    ASSERT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), app->getView()->getDefaultFramebuffer());
    // What the bound frame buffer has attached, as GL says.
    auto attachments = [] {
        // Lists each attachment point's object type and name as "type:name". The name is queried
        // only when something is attached, so an empty point reads "0:0".
        std::string seen;
        for (GLenum attachment : {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}) {
            GLint type = GL_NONE;
            GLint name = 0;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                                  &type);
            if (type != GL_NONE) {
                glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            }
            seen += std::to_string(type) + ":" + std::to_string(name) + " ";
        }
        return seen;
    };
    // Snapshot taken before any call, compared after each refused call below.
    const std::string viewsOwn = attachments();
    eval("var rb = gl.createRenderbuffer(); gl.bindRenderbuffer(36161, rb); gl.renderbufferStorage(36161, 32854, 4, 4);"
         "var t = gl.createTexture(); gl.bindTexture(3553, t); gl.texImage2D(3553, 0, 6408, 4, 4, 0, 6408, 5121, null, 0);");
    // Direct calls and commands, with a null or real object, to color and other points: each must
    // fail with an error while the view's frame buffer is bound.
    const char* const kCalls[] = {
        "gl.framebufferRenderbuffer(36160, 36064, 36161, null)",
        "gl.framebufferRenderbuffer(36160, 36064, 36161, rb)",
        "gl.framebufferRenderbuffer(36160, 33306, 36161, rb)",
        "gl.framebufferRenderbuffer(36160, 36096, 36161, null)",
        "gl.framebufferTexture2D(36160, 36064, 3553, t, 0)",
        "gl.framebufferTexture2D(36160, 36064, 3553, null, 0)",
        "gl._flushCommands(5, new Float32Array([44, 36160, 36064, 36161, 0]), 0)",
        "gl._flushCommands(5, new Float32Array([44, 36160, 33306, 36161, rb._id]), 0)",
        "gl._flushCommands(6, new Float32Array([45, 36160, 36064, 3553, t._id, 0]), 0)",
    };
    for (const char* call : kCalls) {
        run(call);
        EXPECT_EQ(getError(), GL_INVALID_OPERATION) << call;
        EXPECT_EQ(attachments(), viewsOwn) << call;
        // The view's frame buffer must also stay complete after each refused call.
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << call;
    }
    // The command's target is checked first.
    run("gl._flushCommands(5, new Float32Array([44, 36009, 36064, 36161, 0]), 0)");
    EXPECT_EQ(getError(), GL_INVALID_ENUM);
    EXPECT_EQ(attachments(), viewsOwn);

    // With a script's own frame buffer bound the commands attach.
    eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(36160, fb);"
         "gl._flushCommands(6, new Float32Array([45, 36160, 36064, 3553, t._id, 0]), 0);");
    EXPECT_EQ(getError(), GL_NO_ERROR);
    // The command attached the texture to the script's frame buffer: the attachment query returns
    // the same script object.
    EXPECT_EQ(eval("gl.getFramebufferAttachmentParameter(36160, 36064, 36049) === t").toBoolean(), true);
    eval("gl._flushCommands(5, new Float32Array([44, 36160, 36064, 36161, rb._id]), 0);");
    EXPECT_EQ(getError(), GL_NO_ERROR);
    EXPECT_EQ(eval("gl.getFramebufferAttachmentParameter(36160, 36064, 36049) === rb").toBoolean(), true);
}

TEST_F(WebGLFunctions, DrawChecks) {
    // Sets up a program, a vertex buffer and a three-byte index buffer. The first case runs before
    // useProgram, so no program is in use yet.
    eval("var p = colorProgram(); var b = floatBuffer([-1, -1, 1, -1, -1, 1]);"
         "var i = gl.createBuffer(); gl.bindBuffer(34963, i); gl.bufferData(34963, new Uint8Array([0, 1, 2]), 35044);"
         "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, 5126, false, 0, 0);");
    // With three index bytes, a count of 4 reads past the end and is refused. A count of 0 is
    // accepted even at offset 100, and so is a non-numeric offset. A negative count is refused
    // with a different error.
    const Expectation cases[] = {
        // No program: refused before any buffer is looked at.
        {"gl.drawArrays(4, 0, 3); gl.getError()", "1282"},
        {"gl.useProgram(p); gl.drawArrays(4, 0, 3); gl.getError()", "0"},
        {"gl.drawArrays(4, 0, 0); gl.getError()", "0"},
        {"gl.drawElements(4, 3, 5121, 'x'); gl.getError()", "0"},
        {"gl.drawElements(4, 0, 5121, 100); gl.getError()", "0"},
        {"gl.drawElements(4, 4, 5121, 0); gl.getError()", "1282"},
        {"gl.drawElements(4, -1, 5121, 0); gl.getError()", "1281"},
        {"gl.drawElements(4, 3, 5121); gl.getError()", "0"},
    };
    expectTexts(cases, sizeof(cases) / sizeof(cases[0]));
    // Without an offset, drawElements logs an argument-count error, yet the case above reads no GL
    // error, so the call stops before reaching GL.
    EXPECT_THAT(run("gl.drawElements(4, 3, 5121)").err, HasSubstr("Invalid number of arguments"));
}

} // namespace
} // namespace keeltest
