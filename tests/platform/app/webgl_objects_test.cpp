// `__gl` registration and the WebGL objects: the functions and classes, the
// reader of typed-array arguments, object kinds, deletion, collection,
// the shader table, the default frame buffer and engine restarts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTest.h"
#include "platform/linux/KLEAGLView.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "scripting/js-bindings/manual/jsb_opengl_manual.hpp"

namespace keeltest {
namespace {

using testing::HasSubstr;
using testing::Not;

class WebGLObjects : public WebGLTest {};

// Object.keys lists properties in the order they were created, so this string fixes the whole
// registration order of the gl functions and not only their set; the separate count of 135 below
// catches a change in the number of names even when a reworded name would hide in the joined text.
TEST_F(WebGLObjects, FunctionsAndClasses) {
    const char* const kNames =
        "getSupportedExtensions,activeTexture,attachShader,bindAttribLocation,bindBuffer,bindFramebuffer,"
        "bindRenderbuffer,bindTexture,blendColor,blendEquation,blendEquationSeparate,blendFunc,blendFuncSeparate,"
        "bufferData,bufferSubData,checkFramebufferStatus,clear,clearColor,clearDepth,clearStencil,colorMask,"
        "compileShader,compressedTexImage2D,compressedTexSubImage2D,copyTexImage2D,copyTexSubImage2D,createProgram,"
        "createShader,cullFace,deleteBuffer,deleteFramebuffer,deleteProgram,deleteRenderbuffer,deleteShader,"
        "deleteTexture,depthFunc,depthMask,depthRange,detachShader,disable,disableVertexAttribArray,drawArrays,"
        "drawElements,enable,enableVertexAttribArray,finish,flush,framebufferRenderbuffer,framebufferTexture2D,"
        "frontFace,createBuffer,createFramebuffer,createRenderbuffer,createTexture,generateMipmap,getActiveAttrib,"
        "getActiveUniform,getAttachedShaders,getAttribLocation,getError,getProgramInfoLog,getProgramParameter,"
        "getShaderInfoLog,getShaderSource,getShaderParameter,getTexParameter,getFramebufferAttachmentParameter,"
        "getUniformLocation,getUniform,hint,isBuffer,isEnabled,isFramebuffer,isProgram,isRenderbuffer,isShader,"
        "isTexture,lineWidth,linkProgram,pixelStorei,polygonOffset,readPixels,releaseShaderCompiler,"
        "renderbufferStorage,sampleCoverage,scissor,shaderSource,stencilFunc,stencilFuncSeparate,stencilMask,"
        "stencilMaskSeparate,stencilOp,stencilOpSeparate,texImage2D,texParameterf,texParameteri,texSubImage2D,"
        "uniform1f,uniform1fv,uniform1i,uniform1iv,uniform2f,uniform2fv,uniform2i,uniform2iv,uniform3f,uniform3fv,"
        "uniform3i,uniform3iv,uniform4f,uniform4fv,uniform4i,uniform4iv,uniformMatrix2fv,uniformMatrix3fv,"
        "uniformMatrix4fv,useProgram,validateProgram,vertexAttrib1f,vertexAttrib1fv,vertexAttrib2f,vertexAttrib2fv,"
        "vertexAttrib3f,vertexAttrib3fv,vertexAttrib4f,vertexAttrib4fv,vertexAttribPointer,getVertexAttrib,"
        "getVertexAttribOffset,viewport,getParameter,getShaderPrecisionFormat,getBufferParameter,"
        "getRenderbufferParameter,_flushCommands";
    // Compared as one joined string, so a single renamed, dropped or reordered entry fails the
    // whole comparison.
    EXPECT_EQ(eval("Object.keys(gl).join()").toString(), kNames);
    EXPECT_EQ(eval("Object.keys(gl).length").toInt32(), 135);
    // The fourth entry ends in `|| true`, so it only proves that reading `_id` and calling
    // getParameter do not throw. `gl.TEXTURE_2D` joins as an empty last field because join renders
    // undefined as empty, which shows gl carries functions but no constant names.
    EXPECT_EQ(eval("var t = gl.createTexture(); [t instanceof WebGLTexture, t instanceof WebGLObject, "
                   "t instanceof WebGLBuffer, t._id === gl.getParameter(32873) || true, typeof t._id, "
                   "typeof WebGLActiveInfo, gl.TEXTURE_2D].join()")
                  .toString(),
              "true,true,false,true,number,function,");
    // The failure messages name the wrappers.
    const Output cleared = run("gl.clearDepth()");
    // Only the start of the location is matched, so the file position that follows the colon may
    // move without breaking the test.
    EXPECT_THAT(cleared.err, HasSubstr("Function: JSB_glClearDepthf\nInvalid number of arguments[ERROR] Failed to "
                                       "invoke JSB_glClearDepthf, location: "
                                       "scripting/js-bindings/manual/jsb_opengl_manual:"));
    // A one-argument call fails the argument count before anything reaches GL.
    EXPECT_THAT(run("gl.getTexParameter(1)").err, HasSubstr("JSB_glGetTexParameterfv: Invalid number of arguments"));
    // A plain object where a typed array is expected is refused by the typed-array reader itself,
    // which prints its own message.
    EXPECT_THAT(run("gl._flushCommands(1, {}, 0)").err,
                HasSubstr("JSB_get_arraybufferview_dataptr: isn't a typed array!\n"));
}

// Calls the typed-array reader directly, with no wrapper around it, to pin down what each kind of
// value yields.
TEST_F(WebGLObjects, TypedArrayArguments) {
    uint32_t bytes = 99;
    void* data = &bytes;
    // An empty value counts as success with no data. Both outputs are overwritten with 0 and
    // nullptr, as the preset 99 and the non-null pointer beforehand show.
    EXPECT_TRUE(JSB_get_arraybufferview_dataptr(se::Value(), &bytes, &data));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(data, nullptr);
    testing::internal::CaptureStderr();
    // A non-object value fails without printing anything. Only objects that are not typed arrays
    // are reported on standard error.
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(se::Value(5), &bytes, &data));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(eval("({})"), &bytes, &data));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "JSB_get_arraybufferview_dataptr: isn't a typed array!\n");

    // A view from byte 8 of its buffer; an Int32Array's raw bytes.
    se::Value buffer = eval("var ab = new ArrayBuffer(32); new Uint8Array(ab)[8] = 7; ab");
    // The view starts at byte 8 and spans 12 bytes. The reader gives the view's own byte length
    // and a pointer into the shared buffer, not the start of that buffer.
    se::Value view = eval("new Uint8Array(ab, 8, 12)");
    uint32_t bufferBytes = 0;
    void* bufferData = nullptr;
    // A bare ArrayBuffer is accepted as well and reports its whole size of 32 bytes.
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(buffer, &bufferBytes, &bufferData));
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(view, &bytes, &data));
    EXPECT_EQ(bufferBytes, 32u);
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(static_cast<uint8_t*>(data), static_cast<uint8_t*>(bufferData) + 8);
    EXPECT_EQ(*static_cast<uint8_t*>(data), 7);
    // Two Int32 elements give 8 bytes, so the length reported is a byte length rather than an
    // element count.
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(eval("new Int32Array([1, -1])"), &bytes, &data));
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(static_cast<int32_t*>(data)[1], -1);
}

TEST_F(WebGLObjects, ObjectsOfTheWrongKindAreRefused) {
    eval("var texture = gl.createTexture(); var buffer = floatBuffer([0]); var program = gl.createProgram();"
         "gl.bindTexture(3553, texture);");
    // Records the texture bound in the preamble so every case can prove that a refused call left
    // the binding untouched.
    const GLint bound = integer(GL_TEXTURE_BINDING_2D);
    const struct {
        const char* code;
        int error;           // the pending error afterwards
        const char* err;     // a part of standard error
    } cases[] = {
        {"gl.bindTexture(3553, buffer)", GL_INVALID_VALUE, "Function: JSB_glBindTexture\n[ERROR] Failed to invoke"},
        {"gl.deleteTexture(buffer)", GL_INVALID_VALUE, "Function: JSB_glDeleteTextures"},
        {"gl.useProgram(texture)", GL_INVALID_VALUE, "Function: JSB_glUseProgram"},
        {"gl.attachShader(program, program)", GL_INVALID_VALUE, "Function: JSB_glAttachShader"},
        {"gl.bindTexture(3553, {})", GL_NO_ERROR, "Error processing arguments"},
        {"gl.bindTexture(3553, new gfx.Texture2D())", GL_NO_ERROR, "Error processing arguments"},
        {"gl.bindTexture(3553, gl.getActiveAttrib)", GL_NO_ERROR, "Error processing arguments"},
    };
    // WebGL objects of the wrong kind leave GL_INVALID_VALUE pending. Values that are not WebGL
    // objects at all fail argument conversion and leave no error. In both cases the 2D binding
    // stays as it was.
    for (const auto& c : cases) {
        const Output output = run(c.code);
        EXPECT_THAT(output.err, HasSubstr(c.err)) << c.code;
        EXPECT_EQ(getError(), c.error) << c.code;
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), bound) << c.code;
    }
    // An is* query on an object of another kind, or on null, answers false instead of raising an
    // error.
    EXPECT_EQ(eval("[gl.isBuffer(buffer), gl.isBuffer(texture), gl.isBuffer(null), gl.isTexture(texture)].join()")
                  .toString(),
              "true,false,false,true");
}

TEST_F(WebGLObjects, DeletedAndCollectedObjects) {
    // Deleted, then collected: one GL delete, nothing printed.
    const GLuint deleted = eval("var a = gl.createTexture(); gl.deleteTexture(a); a._id").toUint32();
    // deleteTexture frees the GL name at once rather than waiting for collection.
    EXPECT_FALSE(glIsTexture(deleted));
    eval("a = null;");
    // With the GL name already gone, collecting the script object prints no destroy line, so the
    // name is never deleted twice.
    EXPECT_THAT(collect(), Not(HasSubstr("Destroy WebGLTexture")));

    // Dropped without a delete: the GL object goes at the end of the frame, announced.
    const GLuint dropped = eval("(function () { var t = gl.createTexture(); gl.bindTexture(3553, t); "
                                "gl.bindTexture(3553, null); return t._id; })()")
                               .toUint32();
    // Binding and then unbinding does not free the texture. It stays alive after its function
    // returns until a collection runs.
    EXPECT_TRUE(glIsTexture(dropped));
    // The announcement carries the GL name in parentheses, and the name is invalid right after the
    // collection.
    EXPECT_THAT(collect(), HasSubstr("Destroy WebGLTexture (" + std::to_string(dropped) + ") by GC\n"));
    EXPECT_FALSE(glIsTexture(dropped));

    // A deleted frame buffer stands for the view's own; it is never deleted twice.
    const GLuint viewFramebuffer = app->getView()->getDefaultFramebuffer();
    // Binding a deleted frame buffer falls back to the view's frame buffer instead of name 0.
    eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(36160, fb); gl.deleteFramebuffer(fb);"
         "gl.bindFramebuffer(36160, fb);");
    EXPECT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), viewFramebuffer);
    // A repeated delete and a delete of null are harmless. The view's frame buffer survives, stays
    // bound, and prints nothing when the script object is collected.
    eval("gl.deleteFramebuffer(fb); gl.deleteFramebuffer(null); gl.bindFramebuffer(36160, null); fb = null;");
    EXPECT_TRUE(glIsFramebuffer(viewFramebuffer));
    EXPECT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), viewFramebuffer);
    EXPECT_THAT(collect(), Not(HasSubstr("Destroy WebGLFramebuffer")));
    EXPECT_EQ(getError(), GL_NO_ERROR);
}

TEST_F(WebGLObjects, DeletedObjectsAreNoObjectsOfTheirKind) {
    // [made and bound, its is* query, its delete function, its delete opcode]
    const struct {
        const char* make;
        const char* is;
        const char* remove;
        int opcode;
    } kinds[] = {
        {"var o = gl.createBuffer(); gl.bindBuffer(34962, o);", "isBuffer", "deleteBuffer", 26},
        {"var o = gl.createFramebuffer(); gl.bindFramebuffer(36160, o);", "isFramebuffer", "deleteFramebuffer", 27},
        {"var o = gl.createProgram();", "isProgram", "deleteProgram", 28},
        {"var o = gl.createRenderbuffer(); gl.bindRenderbuffer(36161, o);", "isRenderbuffer", "deleteRenderbuffer",
         29},
        {"var o = gl.createShader(35633);", "isShader", "deleteShader", 30},
        {"var o = gl.createTexture(); gl.bindTexture(3553, o);", "isTexture", "deleteTexture", 31},
    };
    // For each kind: a made object answers true, deleting it through its function makes it answer
    // false, and a fresh object deleted through the command stream also answers false. The count
    // of 2 covers the opcode and the object's name.
    for (const auto& kind : kinds) {
        const std::string is = std::string("gl.") + kind.is + "(o)";
        EXPECT_TRUE(eval(std::string(kind.make) + is).toBoolean()) << kind.is;
        EXPECT_FALSE(eval(std::string("gl.") + kind.remove + "(o);" + is).toBoolean()) << kind.is;
        EXPECT_TRUE(eval(std::string(kind.make) + is).toBoolean()) << kind.is;
        // Names travel as float elements of the command array, which hold integers exactly only up
        // to 2^24.
        EXPECT_FALSE(eval("gl._flushCommands(2, new Float32Array([" + std::to_string(kind.opcode) + ", o._id]), 0);" +
                          is)
                         .toBoolean())
            << kind.is;
        EXPECT_EQ(getError(), GL_NO_ERROR) << kind.is;
    }
}

TEST_F(WebGLObjects, DeletingTheBoundFrameBufferBindsTheViews) {
    // GL alone falls back to no frame buffer at all, which the headless view
    // does not have: nothing would clear, draw or read any more.
    const GLuint viewFramebuffer = app->getView()->getDefaultFramebuffer();
    // The same delete reached two ways: the gl function, and opcode 27, the frame buffer delete
    // from the previous table.
    const char* const kDeletes[] = {"gl.deleteFramebuffer(fb)",
                                    "gl._flushCommands(2, new Float32Array([27, fb._id]), 0)"};
    for (const char* remove : kDeletes) {
        eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(36160, fb);");
        // Guards that the new frame buffer really replaced the view's, or the check after the
        // delete would prove nothing.
        ASSERT_NE(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), viewFramebuffer);
        eval(remove);
        EXPECT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), viewFramebuffer) << remove;
        // Clearing to green and reading back shows the rebound frame buffer is complete and
        // actually usable, not just named.
        EXPECT_EQ(eval("gl.clearColor(0, 1, 0, 1); gl.clear(16384); gl.checkFramebufferStatus(36160)").toUint32(),
                  static_cast<GLuint>(GL_FRAMEBUFFER_COMPLETE))
            << remove;
        EXPECT_EQ(pixel(0, 0), "0,255,0,255") << remove;
        EXPECT_EQ(getError(), GL_NO_ERROR) << remove;
    }

    // The engine's end deletes a frame buffer left bound: the view's own is
    // bound again, before anything of the next start runs.
    eval("var left = gl.createFramebuffer(); gl.bindFramebuffer(36160, left);");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The binding is checked after cleanup and before registration, since anything the next start
    // runs could bind something else. The engine is then registered and started again for the
    // tests that follow.
    engine->cleanup();
    EXPECT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), viewFramebuffer);
    jsb_register_all_modules();
    ASSERT_TRUE(engine->start());
}

TEST_F(WebGLObjects, ShadersStayUntilDeleted) {
    eval("var p = gl.createProgram();"
         "(function () { var s = gl.createShader(35633); gl.attachShader(p, s); })();");
    // The inner function dropped the only script reference to the shader, so only the shader table
    // can keep its object alive through this collection.
    collect();
    // The table kept the shader's script object.
    EXPECT_EQ(eval("var attached = gl.getAttachedShaders(p); attached.length + ':' + "
                   "(attached[0] instanceof WebGLShader)")
                  .toString(),
              "1:true");
    // Deleted (still attached in GL): the table lets go, the list has a hole.
    eval("gl.deleteShader(attached[0]); attached = null;");
    // The program in GL still holds the shader, so the list keeps length 1, but index 0 is missing
    // once the table has released the object.
    EXPECT_EQ(eval("var again = gl.getAttachedShaders(p); again.length + ':' + (0 in again)").toString(), "1:false");
    EXPECT_THAT(collect(), Not(HasSubstr("Destroy WebGLShader")));

    // The delete command lets go as well: no stale entry for a name GL may give again.
    eval("var q = gl.createProgram(); var s2 = gl.createShader(35632); gl.attachShader(q, s2);"
         "gl._flushCommands(2, new Float32Array([30, s2._id]), 0);");
    // The opcode-30 delete clears the table entry too. That stale entry would otherwise hand the
    // old object back for a name GL reuses.
    EXPECT_EQ(eval("gl.isShader(s2) + ':' + (0 in gl.getAttachedShaders(q))").toString(), "false:false");
    EXPECT_EQ(getError(), GL_NO_ERROR);
}

TEST_F(WebGLObjects, TheViewsFrameBufferAfterARestart) {
    // Whatever left no frame buffer at all bound when the engine ended, the
    // next start still takes the view's own for "none".
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->cleanup();
    // Raw GL leaves no frame buffer bound, and the restarted engine must not take that 0 as its
    // fallback.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    jsb_register_all_modules();
    ASSERT_TRUE(engine->start());
    // gl is set again from __gl before use, as after the other restart in this file.
    eval("var gl = __gl; gl.bindFramebuffer(36160, null);");
    EXPECT_EQ(static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING)), app->getView()->getDefaultFramebuffer());
    EXPECT_EQ(eval("gl.getError()").toInt32(), GL_NO_ERROR);
}

TEST_F(WebGLObjects, OldNamesAfterARestartTouchNothing) {
    const GLuint old = eval("gl.createTexture()._id").toUint32();
    restartAndWait();
    // The engine's end deleted it; a texture the device makes may take the name.
    EXPECT_FALSE(glIsTexture(old));
    GLuint deviceTexture = 0;
    // A texture made outside the scripts after the restart, which may receive the old name.
    glGenTextures(1, &deviceTexture);
    glBindTexture(GL_TEXTURE_2D, deviceTexture);
    // Opcode 31 with the device's name must be ignored, because the name belongs to no script
    // object of the new start.
    eval("var gl = __gl; gl._flushCommands(2, new Float32Array([31, " + std::to_string(deviceTexture) + "]), 0);");
    EXPECT_TRUE(glIsTexture(deviceTexture));
    glDeleteTextures(1, &deviceTexture);
}

// Any GL use by scripts must mark the device's cached state stale, or the device would skip state
// it thinks is still set.
TEST_F(WebGLObjects, GlCallsTellTheDevice) {
    keel::renderer::DeviceGraphics* device = keel::renderer::DeviceGraphics::getInstance();
    ASSERT_NE(device, nullptr);
    // A device draw sends its whole state when it was stale, and then is not.
    eval("var device = gfx.Device.getInstance();"
         "var format = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);"
         "var vertices = new gfx.VertexBuffer(); vertices.init(device, format, 35044, "
         "new Float32Array([-1, -1, 1, -1, -1, 1]), 3);"
         "var deviceProgram = new gfx.Program(); deviceProgram.init(device,"
         "'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',"
         "'precision mediump float; void main() { gl_FragColor = vec4(1.0); }'); deviceProgram.link();"
         "function deviceDraw() { device.setVertexBuffer(0, vertices); device.setProgram(deviceProgram);"
         "device.draw(0, 3); }");
    // Four kinds of activity: a plain call, the error query, a command-stream command, and a
    // parameter query. The queries count as well.
    const char* const kGlActivity[] = {"gl.blendColor(0, 0, 0, 0)", "gl.getError()",
                                       "gl._flushCommands(2, new Float32Array([8, 32774]), 0)",
                                       "gl.getParameter(2978)"};
    // Each round draws first, leaving the state fresh, so that afterwards only the activity itself
    // can make it stale again.
    for (const char* activity : kGlActivity) {
        eval("deviceDraw();");
        EXPECT_FALSE(device->isStateStale()) << activity;
        eval(activity);
        EXPECT_TRUE(device->isStateStale()) << activity;
    }
}

} // namespace
} // namespace keeltest
