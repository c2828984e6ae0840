// What scripts cannot make GL do through `__gl` and its command buffer:
// read or write past their arrays, read vertices from addresses instead of
// buffers, or delete GL objects `__gl` did not make. Run under
// AddressSanitizer these show any stray access.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "WebGLTest.h"

namespace keeltest {
namespace {

using testing::HasSubstr;

class WebGLSafety : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        eval("var program = colorProgram(); gl.useProgram(program);"
             "var triangle = floatBuffer([-1, -1, 1, -1, -1, 1]);"
             "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, 5126, false, 0, 0);"
             "var texture = gl.createTexture(); gl.bindTexture(3553, texture);");
        ASSERT_EQ(getError(), GL_NO_ERROR);
    }
};

struct Case {
    const char* code;
    int error; // the getError that follows
};

void expectErrors(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        WebGLTest::run(cases[i].code);
        EXPECT_EQ(WebGLTest::getError(), cases[i].error) << cases[i].code;
        EXPECT_EQ(WebGLTest::getError(), GL_NO_ERROR) << "after " << cases[i].code;
    }
}

TEST_F(WebGLSafety, PixelArraysHoldWhatGLReadsOrWrites) {
    const Case cases[] = {
        // 8 x 8 RGBA: 256 bytes.
        {"gl.readPixels(0, 0, 8, 8, 6408, 5121, new Uint8Array(255))", GL_INVALID_OPERATION},
        {"gl.readPixels(0, 0, 8, 8, 6408, 5121, new Uint8Array(256))", GL_NO_ERROR},
        {"gl.readPixels(0, 0, 8, 8, 6408, 5126, new Float32Array(255))", GL_INVALID_OPERATION},
        {"gl.readPixels(0, 0, 1, 1, 6408, 5121, null)", GL_INVALID_VALUE},
        {"gl.readPixels(0, 0, 1, 1, 6408, 33638, new Uint8Array(16))", GL_INVALID_ENUM},
        // RGB rows of 3 pixels (9 bytes) padded to 12 by alignment 4: 21 bytes for two rows.
        {"gl.texImage2D(3553, 0, 6407, 3, 2, 0, 6407, 5121, new Uint8Array(20), 4)", GL_INVALID_OPERATION},
        {"gl.texImage2D(3553, 0, 6407, 3, 2, 0, 6407, 5121, new Uint8Array(21), 4)", GL_NO_ERROR},
        // Automatic alignment: rows of 9 bytes are read at alignment 1.
        {"gl.texImage2D(3553, 0, 6407, 3, 2, 0, 6407, 5121, new Uint8Array(18), 0)", GL_NO_ERROR},
        {"gl.texImage2D(3553, 0, 6407, 3, 2, 0, 6407, 5121, new Uint8Array(18), 3)", GL_INVALID_VALUE},
        // One RGBA 4444 pixel is 2 bytes: rows of one are read at alignment 2,
        // or padded to 4 when asked.
        {"gl.texImage2D(3553, 0, 6408, 1, 2, 0, 6408, 32819, new Uint8Array(4), 0)", GL_NO_ERROR},
        {"gl.texImage2D(3553, 0, 6408, 1, 2, 0, 6408, 32819, new Uint8Array(5), 4)", GL_INVALID_OPERATION},
        {"gl.texImage2D(3553, 0, 6408, 1, 2, 0, 6408, 32819, new Uint8Array(6), 4)", GL_NO_ERROR},
        {"gl.texSubImage2D(3553, 0, 0, 0, 1, 2, 6408, 32819, new Uint8Array(5), 4)", GL_INVALID_OPERATION},
        {"gl.texImage2D(3553, 0, 6408, 65536, 65536, 0, 6408, 5121, new Uint8Array(4), 0)", GL_INVALID_OPERATION},
        {"gl.compressedTexSubImage2D(3553, 0, 0, 0, 4, 4, 37492, 9, new Uint8Array(8))", GL_INVALID_VALUE},
        {"gl.compressedTexSubImage2D(3553, 0, 0, 0, 4, 4, 37492, -1, new Uint8Array(8))", GL_INVALID_VALUE},
        // Names that would move GL's reads and writes off the script's rows.
        {"gl.pixelStorei(3314, 100)", GL_INVALID_ENUM},
        {"gl.pixelStorei(3330, 100)", GL_INVALID_ENUM},
        {"gl.pixelStorei(3317, 3)", GL_INVALID_VALUE},
        {"gl._flushCommands(3, new Float32Array([51, 3314, 100]), 0)", GL_INVALID_ENUM},
        {"gl._flushCommands(3, new Float32Array([51, 3333, 16]), 0)", GL_INVALID_VALUE},
    };
    expectErrors(cases, sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 0);
}

// The texels GL holds of a texture's level 0, rows bottom first, each
// "r,g,b,a", read through a frame buffer of its own.
std::string texels(GLuint texture, int width, int height) {
    const GLint previous = WebGLTest::integer(GL_FRAMEBUFFER_BINDING);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::string seen = "incomplete";
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        seen.clear();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seen += (x > 0 ? " " : y > 0 ? " | " : "") + WebGLTest::pixel(x, y);
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return seen;
}

TEST_F(WebGLSafety, UnpackFlagsWorkOnACopyRowByRow) {
    // Packed 16-bit pixels and padded rows flip row by row; colours are
    // premultiplied; the script's arrays stay as they were, so a second
    // upload of one gives the same texels.
    const struct {
        const char* flags; // pixelStorei calls before the upload
        const char* pixels; // the array
        const char* upload; // of `pixels`, into `texture`
        int width;
        int height;
        const char* texels; // "" where GL cannot read the format back
    } cases[] = {
        {"gl.pixelStorei(37440, true);", "new Uint16Array([0x111f, 0x222f, 0x333f, 0x444f, 0x555f, 0x666f])",
         "gl.texImage2D(3553, 0, 6408, 2, 3, 0, 6408, 32819, pixels, 0)", 2, 3,
         "85,85,85,255 102,102,102,255 | 51,51,51,255 68,68,68,255 | 17,17,17,255 34,34,34,255"},
        // Rows of 9 bytes padded to 12.
        {"gl.pixelStorei(37440, true);",
         "new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18])",
         "gl.texImage2D(3553, 0, 6407, 3, 2, 0, 6407, 5121, pixels, 4)", 3, 2,
         "10,11,12,255 13,14,15,255 16,17,18,255 | 1,2,3,255 4,5,6,255 7,8,9,255"},
        {"gl.pixelStorei(37440, true);", "new Uint8Array([1, 2, 3, 0, 4, 5, 6])",
         "gl.texImage2D(3553, 0, 6409, 3, 2, 0, 6409, 5121, pixels, 4)", 3, 2, ""},
        {"gl.pixelStorei(37441, true);", "new Uint16Array([0xfff8, 0xffff])",
         "gl.texImage2D(3553, 0, 6408, 2, 1, 0, 6408, 32819, pixels, 0)", 2, 1,
         "136,136,136,136 255,255,255,255"},
        // Both flags, on the one-byte path, by texImage2D and by texSubImage2D.
        {"gl.pixelStorei(37440, true); gl.pixelStorei(37441, true);", "new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128])",
         "gl.texImage2D(3553, 0, 6408, 1, 2, 0, 6408, 5121, pixels, 0)", 1, 2, "0,0,128,128 | 255,0,0,255"},
        {"gl.pixelStorei(37440, true); gl.pixelStorei(37441, true);", "new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128])",
         "gl.texSubImage2D(3553, 0, 0, 0, 1, 2, 6408, 5121, pixels, 0)", 1, 2, "0,0,128,128 | 255,0,0,255"},
    };
    const GLuint texture = eval("texture._id").toUint32();
    for (const auto& c : cases) {
        eval(std::string("gl.pixelStorei(37440, false); gl.pixelStorei(37441, false); ") + c.flags +
             "var pixels = " + c.pixels + "; var before = Array.prototype.join.call(pixels);");
        for (int upload = 1; upload <= 2; ++upload) {
            eval(c.upload);
            EXPECT_EQ(getError(), GL_NO_ERROR) << c.upload;
            EXPECT_TRUE(eval("Array.prototype.join.call(pixels) === before").toBoolean()) << c.upload << " " << upload;
            if (c.texels[0] != '\0') {
                EXPECT_EQ(texels(texture, c.width, c.height), c.texels) << c.upload << " " << upload;
            }
        }
    }
    eval("gl.pixelStorei(37440, false); gl.pixelStorei(37441, false);");
}

TEST_F(WebGLSafety, ValueArraysHoldWhatGLReads) {
    const Case cases[] = {
        {"gl.vertexAttrib4fv(1, [1, 2, 3])", GL_INVALID_VALUE},
        {"gl.vertexAttrib4fv(1, new Float32Array(3))", GL_INVALID_VALUE},
        {"gl.vertexAttrib4fv(1, [1, 2, 3, 4])", GL_NO_ERROR},
        {"gl.vertexAttrib2fv(1, new Uint8Array(7))", GL_INVALID_VALUE},
        {"gl._flushCommands(5, new Float32Array([95, 1, 2, 7, 8]), 0)", GL_INVALID_VALUE},
        {"gl._flushCommands(7, new Float32Array([95, 1, 4, 1, 2, 3, 4]), 0)", GL_NO_ERROR},
        // A script Array is copied only up to a bounded length.
        {"var sparse = []; sparse.length = 10000000; gl.uniform4fv(0, sparse)", GL_NO_ERROR},
    };
    expectErrors(cases, sizeof(cases) / sizeof(cases[0]));
    EXPECT_THAT(run("gl.uniform4fv(0, sparse)").err, HasSubstr("Failed to get array data"));
    EXPECT_EQ(eval("var out = []; gl.vertexAttrib4fv(1, [5, 6, 7, 8]);"
                   "Array.prototype.join.call(gl.getVertexAttrib(1, 34342))")
                  .toString(),
              "5,6,7,8");
}

TEST_F(WebGLSafety, VerticesComeFromBuffersOnly) {
    const Case cases[] = {
        {"gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        // Without an array buffer the offset would be an address.
        {"gl.bindBuffer(34962, null); gl.vertexAttribPointer(0, 2, 5126, false, 0, 64)", GL_INVALID_OPERATION},
        {"gl._flushCommands(7, new Float32Array([96, 0, 2, 5126, 0, 0, 64]), 0)", GL_INVALID_OPERATION},
        {"gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        // An enabled array of the program whose buffer is gone.
        {"gl.deleteBuffer(triangle); gl.drawArrays(4, 0, 3)", GL_INVALID_OPERATION},
        {"gl._flushCommands(4, new Float32Array([38, 4, 0, 3]), 0)", GL_INVALID_OPERATION},
        // An array enabled without ever having been given a buffer.
        {"gl.disableVertexAttribArray(0); gl.vertexAttrib2f(0, 0, 0); gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        {"gl._flushCommands(6, new Float32Array([41, 0, 38, 4, 0, 3]), 0)", GL_INVALID_OPERATION},
    };
    expectErrors(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(WebGLSafety, DrawsStayInsideTheirBuffers) {
    eval("var wide = floatBuffer([-1, -1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0]);"
         "var indices = gl.createBuffer(); gl.bindBuffer(34963, indices);"
         "gl.bufferData(34963, new Uint16Array([0, 1, 2, 3, 65535]), 35044);");
    const Case cases[] = {
        // Interleaved with a stride: three vertices of 16 bytes fit; a fourth does not.
        {"gl.vertexAttribPointer(0, 2, 5126, false, 16, 0); gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        {"gl.drawArrays(4, 1, 3)", GL_INVALID_OPERATION},
        {"gl._flushCommands(4, new Float32Array([38, 4, 1, 3]), 0)", GL_INVALID_OPERATION},
        // From byte 8 the last vertex's second float lies past the end.
        {"gl.vertexAttribPointer(0, 2, 5126, false, 16, 8); gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        {"gl.vertexAttribPointer(0, 4, 5126, false, 16, 8); gl.drawArrays(4, 0, 3)", GL_INVALID_OPERATION},
        {"gl.vertexAttribPointer(0, 2, 5126, false, 16, 0); gl.drawElements(4, 3, 5123, 0)", GL_NO_ERROR},
        // Index 3 names a vertex the buffer does not hold.
        {"gl.drawElements(4, 3, 5123, 2)", GL_INVALID_OPERATION},
        {"gl._flushCommands(5, new Float32Array([39, 4, 3, 5123, 2]), 0)", GL_INVALID_OPERATION},
        {"gl.drawElements(4, 4, 5123, 4)", GL_INVALID_OPERATION},
        {"gl.drawElements(4, 3, 5123, 6)", GL_INVALID_OPERATION},
        // An offset near INT64_MAX: past the buffer, with no sum to overflow.
        {"gl._flushCommands(5, new Float32Array([39, 4, 3, 5121, 1e19]), 0)", GL_INVALID_OPERATION},
        {"gl._flushCommands(5, new Float32Array([39, 4, 3, 5121, 4294967296]), 0)", GL_INVALID_OPERATION},
        // Without an element buffer the offset would be an address.
        {"gl.bindBuffer(34963, null); gl.drawElements(4, 3, 5123, 0)", GL_INVALID_OPERATION},
        {"gl._flushCommands(5, new Float32Array([39, 4, 3, 5123, 0]), 0)", GL_INVALID_OPERATION},
        // An attribute offset near INT64_MAX into an empty buffer.
        {"gl.bindBuffer(34962, gl.createBuffer());"
         "gl._flushCommands(11, new Float32Array([96, 0, 2, 5126, 0, 0, 1e19, 38, 4, 0, 3]), 0)",
         GL_INVALID_OPERATION},
    };
    expectErrors(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(WebGLSafety, CommandStreamsStayInsideTheirArrays) {
    eval("var u = gl.getUniformLocation(program, 'u_color');");
    const struct {
        const char* code;
        int error;
        const char* err;
    } cases[] = {
        {"gl._flushCommands(3, new Float32Array(2), 0)", GL_INVALID_VALUE, "Command count exceeds the command array!"},
        {"gl._flushCommands(1, null, 0)", GL_INVALID_VALUE, "Command count exceeds the command array!"},
        // A view of 4 floats, 3 of them asked for: the 4th is never read.
        {"gl._flushCommands(3, new Float32Array(new Float32Array([14, 16384, 80, u]).buffer, 0, 4), 0)",
         GL_INVALID_VALUE, "Command 80 does not fit in the command count!"},
        {"gl._flushCommands(6, new Float32Array([80, u, 1000, 0, 0, 0]), 0)", GL_INVALID_VALUE,
         "Command 80 does not fit in the command count!"},
        {"gl._flushCommands(4, new Float32Array([83, u, 0, -16]), 0)", GL_INVALID_VALUE,
         "Command 83 has a negative value count!"},
        {"gl._flushCommands(2, new Float32Array([98, 0]), 0)", GL_INVALID_ENUM, "Unknown command opcode: 98"},
        // Opcode NaN reads as 0, activeTexture: GL's own error for unit 16384.
        {"gl._flushCommands(2, new Float32Array([NaN, 16384]), 0)", GL_INVALID_ENUM, ""},
        {"gl._flushCommands(7, new Float32Array([80, u, 4, 1, 0, 0, 1]), 0)", GL_NO_ERROR, ""},
    };
    for (const auto& c : cases) {
        const Output output = run(c.code);
        EXPECT_EQ(getError(), c.error) << c.code;
        if (c.err[0] != '\0') {
            EXPECT_THAT(output.err, HasSubstr(c.err)) << c.code;
            EXPECT_THAT(output.err, HasSubstr("[ERROR] Failed to invoke JSB_glFlushCommand")) << c.code;
        }
    }
}

TEST_F(WebGLSafety, DeletesReachOnlyGlObjectsMadeByScripts) {
    // Objects of the graphics device, and names no one owns, survive delete commands.
    GLuint texture = 0;
    GLuint buffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::string names = std::to_string(texture) + ", 26, " + std::to_string(buffer);
    run("gl._flushCommands(4, new Float32Array([31, " + names + "]), 0)");
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsBuffer(buffer));
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);

    // A script's own texture goes, and its object names nothing afterwards.
    EXPECT_EQ(eval("var mine = gl.createTexture(); gl.bindTexture(3553, mine);"
                   "gl._flushCommands(2, new Float32Array([31, mine._id]), 0); gl.isTexture(mine)")
                  .toBoolean(),
              false);
    eval("mine = null;");
    EXPECT_THAT(collect(), testing::Not(HasSubstr("Destroy WebGLTexture")));
    EXPECT_EQ(getError(), GL_NO_ERROR);
}

TEST_F(WebGLSafety, QueriesWriteOnlyWhatTheyAsk) {
    // Names whose answers have more than one value are not asked of GL.
    EXPECT_EQ(eval("gl.getProgramParameter(program, 33383)").toStringForce(), "null");
    EXPECT_EQ(eval("gl.getParameter(33383)").toStringForce(), "null");
    EXPECT_EQ(eval("gl.getVertexAttrib(0, 34342) instanceof Float32Array").toBoolean(), true);
    EXPECT_EQ(eval("gl.getBufferParameter(34962, 34660)").toInt32(), 24);
    getError();
}

} // namespace
} // namespace keeltest
