// The batched command buffer behind `__gl._flushCommands(count, commands, _)`:
// many GL calls of numbers and GL names in one crossing. Commands are read
// straight from the script's array: each is an opcode and its operands, one
// 32-bit float each; array commands carry their value count and values.
//
// The stream is hostile: a command that does not fit in the count given,
// a count beyond the array, a negative value count or an unknown opcode ends
// the batch, reported. A command that would let GL read memory that is not
// a buffer (an attribute pointer without an array buffer, a draw from
// arrays without buffers or past their ends, pixel-store names that move
// GL's reads) is skipped, reported, and the batch goes on; so is one WebGL
// refuses (a target WebGL 1 lacks, an attachment to the view's own frame
// buffer). Deletes reach only GL objects made through `__gl`.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace {

using Type = WebGLObject::Type;

// Highest opcode the stream may carry; measure rejects any opcode above it before indexing
// kLengths, so the table must hold exactly kLastOpcode + 1 entries.
constexpr uint32_t kLastOpcode = 97;
// Fixed lengths in floats, opcode included; 0: no command; kArray: an
// array command, whose length is its header plus its value count.
constexpr int8_t kArray = -1;
// Indexed by opcode. An entry of 0 makes measure treat an in-range opcode as unknown. Each case in
// execute reads operands by index up to its length minus one, and run advances by the length given
// here, so a case and its entry must agree or the commands after it are read out of step.
constexpr int8_t kLengths[kLastOpcode + 1] = {
    2, 3, 0, 3, 3, 3, 3, 5, 2, 3,                          // 0-9
    3, 5, 0, 0, 2, 5, 2, 2, 5, 0,                          // 10-19
    2, 0, 0, 9, 9, 2, 2, 2, 2, 2,                          // 20-29
    2, 2, 2, 2, 3, 3, 2, 2, 4, 5,                          // 30-39
    2, 2, 1, 1, 5, 6, 2, 2, 3, 2,                          // 40-49
    2, 3, 3, 5, 3, 5, 0, 4, 5, 2,                          // 50-59
    3, 4, 5, 0, 4, 4, 0, 3, kArray, 3,                     // 60-69
    kArray, 4, kArray, 4, kArray, 5, kArray, 5, kArray, 6, // 70-79
    kArray, 6, kArray, kArray, kArray, kArray, 2, 2, 3, 4, // 80-89
    5, 6, kArray, kArray, kArray, kArray, 7, 5,            // 90-97
};

// NaN, zero and negatives give 0, since every comparison with NaN is false and so fails the test.
// Values at or above 2^32 saturate, and the rest truncate toward zero, so 3.9 gives 3.
GLuint toU(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<GLuint>(value);
}

// NaN gives 0, and out-of-range values saturate to the 32-bit limits; the rest truncate toward
// zero, so -2.7 gives -2. The bound is 2^31 because a float cannot hold INT32_MAX exactly.
GLint toI(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    return value <= -2147483648.0f ? INT32_MIN : static_cast<GLint>(value);
}

// Same rules as toI, widened to 64 bits so buffer offsets above the 32-bit range are not clipped
// before the cast.
int64_t toL(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775808.0f) {
        return INT64_MAX;
    }
    return value <= -9223372036854775808.0f ? INT64_MIN : static_cast<int64_t>(value);
}

// Keeps only the low eight bits of the integer value, so 1.5 gives 1 and 256 gives 0, which reads
// as false.
GLboolean toB(float value) {
    return static_cast<GLboolean>(toI(value) & 0xFF);
}

// GL takes buffer offsets in pointer form; the 64-bit offset is turned into that form through
// intptr_t.
const void* offsetPointer(int64_t offset) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
}

// One batch: its floats, the command being run and what went wrong.
class Batch {
public:
    // Holds the site and data pointer without copying, so both must outlive the batch; count is a
    // number of floats, not bytes.
    Batch(const jsb_gl::Site& site, const uint8_t* data, size_t count) : _site(site), _data(data), _count(count) {}

    // Runs the commands; false when any was refused or the stream was broken.
    bool run();

private:
    // Reads the float at index relative to the current command, where index 0 is the opcode.
    // memcpy copies the four bytes without needing the view to be float-aligned.
    float at(size_t index) const {
        float value = 0;
        memcpy(&value, _data + (_start + index) * 4, 4);
        return value;
    }
    // Typed readers of an operand, each using the saturating conversions above.
    GLuint u(size_t index) const { return toU(at(index)); }
    GLint i(size_t index) const { return toI(at(index)); }
    float f(size_t index) const { return at(index); }
    GLboolean b(size_t index) const { return toB(at(index)); }
    int64_t l(size_t index) const { return toL(at(index)); }
    // The values of an array command, where they lie.
    const GLfloat* floats(size_t index) const { return reinterpret_cast<const GLfloat*>(_data + (_start + index) * 4); }

    // The command's length in floats (and an array command's value count),
    // or 0 when the stream breaks here.
    size_t measure(uint32_t opcode, GLint* n);
    // Runs the command at _start; false when it was refused.
    bool execute(uint32_t opcode, GLint n);
    // Reports the opcode and reason, sets the pending GL error and returns false. It does not stop
    // the batch; run moves on to the next command.
    bool refuse(uint32_t opcode, GLenum code, const char* why);
    // An attachment command's target and bound frame buffer; refused (and
    // reported) when either is not one the command may change.
    bool attachable(uint32_t opcode);
    // Converts the n stream floats, starting at index 3, to integers before handing them to GL.
    // The vector count is n / per, so a remainder is dropped: n = 5 with per = 2 sets two vectors.
    bool uniformInts(uint32_t opcode, GLint n, void (*set)(GLint, GLsizei, const GLint*), GLsizei per);
    // Passes GL a pointer straight into the stream at index 3; needed is how many floats GL will
    // read from it.
    bool vertexAttribValues(uint32_t opcode, GLint n, GLint needed, void (*set)(GLuint, const GLfloat*));

    const jsb_gl::Site& _site;
    const uint8_t* _data;
    size_t _count;
    // Float index of the current command's opcode within the stream.
    size_t _start = 0;
    // Set only by a command that ends the whole batch rather than being skipped.
    bool _stopped = false;
};

// Walks the commands in order. Commands already run stay applied when a later one breaks the
// stream. Example: with count 5, a length-2 command and then a length-3 command, _start goes 0, 2,
// 5 and the loop ends.
bool Batch::run() {
    bool allRun = true;
    while (_start < _count && !_stopped) {
        const uint32_t opcode = u(0);
        GLint n = 0;
        const size_t length = measure(opcode, &n);
        if (length == 0) {
            // A broken stream ends the batch at once; the commands after this point are not run.
            return false;
        }
        // A refused command still advances by its length. The &= keeps false once any command
        // fails, without skipping the commands after it.
        allRun &= execute(opcode, n);
        _start += length;
    }
    return allRun && !_stopped;
}

// Gives the command's length, and for array commands also stores the value count through n.
// Returns 0 after reporting when the opcode is unknown, the count is negative, or the command runs
// past the end of the stream.
size_t Batch::measure(uint32_t opcode, GLint* n) {
    if (opcode > kLastOpcode || kLengths[opcode] == 0) {
        jsb_gl::reportLocation(_site, __LINE__);
        fprintf(stderr, "Unknown command opcode: %u", opcode);
        fflush(stderr);
        jsb_gl::pendingError = GL_INVALID_ENUM;
        return 0;
    }
    size_t length = static_cast<size_t>(kLengths[opcode]);
    if (kLengths[opcode] == kArray) {
        // The count follows the location (and the matrices' transpose flag).
        const size_t header = opcode >= 83 && opcode <= 85 ? 4 : 3;
        // When even the header would pass the end of the stream, the count is not read; using the
        // header as the length lets the check below report it instead.
        if (_start + header > _count) {
            length = header;
        } else {
            *n = i(header - 1);
            if (*n < 0) {
                jsb_gl::reportLocation(_site, __LINE__);
                fprintf(stderr, "Command %u has a negative value count!", opcode);
                fflush(stderr);
                jsb_gl::pendingError = GL_INVALID_VALUE;
                return 0;
            }
            // For example, a header of 3 with n = 6 gives a length of 9: the opcode, the location,
            // the count and six values.
            length = header + static_cast<size_t>(*n);
        }
    }
    // _count - _start cannot wrap around, because run calls measure only while _start < _count.
    if (length > _count - _start) {
        jsb_gl::reportLocation(_site, __LINE__);
        fprintf(stderr, "Command %u does not fit in the command count!", opcode);
        fflush(stderr);
        jsb_gl::pendingError = GL_INVALID_VALUE;
        return 0;
    }
    return length;
}

bool Batch::refuse(uint32_t opcode, GLenum code, const char* why) {
    jsb_gl::reportLocation(_site, __LINE__);
    fprintf(stderr, "Command %u refused: %s\n", opcode, why);
    fflush(stderr);
    jsb_gl::pendingError = code;
    return false;
}

// The target must be GL_FRAMEBUFFER and isScriptFramebufferBound must hold. Either failure is
// reported and refused, so only this attachment is skipped.
bool Batch::attachable(uint32_t opcode) {
    if (u(1) != GL_FRAMEBUFFER) {
        return refuse(opcode, GL_INVALID_ENUM, "not the frame buffer target");
    }
    if (!jsb_gl::isScriptFramebufferBound()) {
        return refuse(opcode, GL_INVALID_OPERATION, "the view's own frame buffer is bound");
    }
    return true;
}

bool Batch::uniformInts(uint32_t opcode, GLint n, void (*set)(GLint, GLsizei, const GLint*), GLsizei per) {
    // Allocates room for at least one value, so n = 0 never asks malloc for zero bytes; GL is then
    // told to set zero vectors.
    auto* values = static_cast<GLint*>(malloc(sizeof(GLint) * static_cast<size_t>(n > 0 ? n : 1)));
    if (values == nullptr) {
        return refuse(opcode, GL_OUT_OF_MEMORY, "no memory for the values");
    }
    for (GLint k = 0; k < n; ++k) {
        values[k] = i(3 + static_cast<size_t>(k));
    }
    set(i(1), n / per, values);
    free(values);
    return true;
}

bool Batch::vertexAttribValues(uint32_t opcode, GLint n, GLint needed, void (*set)(GLuint, const GLfloat*)) {
    // measure has already checked that all n values lie inside the stream; this check makes sure
    // GL's fixed-size read of needed floats stays within them.
    if (n < needed) {
        return refuse(opcode, GL_INVALID_VALUE, "too few values");
    }
    set(static_cast<GLuint>(i(1)), floats(3));
    return true;
}

// Runs the command at _start with operands at fixed indices. Returns false only for a refusal or a
// batch-ending stop. The default case can only be reached by opcodes that kLengths marks with 0,
// and measure stops those before execute is called.
bool Batch::execute(uint32_t opcode, GLint n) {
    switch (opcode) {
    case 0:
        keel::glcache::activeTexture(u(1));
        return true;
    case 1:
        glAttachShader(u(1), u(2));
        return true;
    case 3:
        // The target is checked before binding; after the bind, holdBuffer records the new
        // binding.
        if (!jsb_gl::isBufferTarget(u(1))) {
            return refuse(opcode, GL_INVALID_ENUM, "not a buffer target of WebGL");
        }
        keel::glcache::bindBuffer(u(1), u(2));
        jsb_gl::holdBuffer(u(1), u(2));
        return true;
    case 4: {
        // Unlike the other refusals, a wrong target here stops the whole batch through _stopped,
        // without printing a reason, and run then returns false.
        if (u(1) != GL_FRAMEBUFFER) {
            jsb_gl::reportLocation(_site, __LINE__);
            jsb_gl::pendingError = GL_INVALID_ENUM;
            _stopped = true;
            return false;
        }
        // Name 0 stands for jsb_gl::defaultFramebuffer(), not GL's framebuffer 0. The name
        // actually bound is the one recorded.
        const GLuint name = u(2) != 0 ? u(2) : jsb_gl::defaultFramebuffer();
        keel::glcache::bindFramebuffer(GL_FRAMEBUFFER, name);
        jsb_gl::holdFramebuffer(name);
        return true;
    }
    case 5:
        if (u(1) != GL_RENDERBUFFER) {
            return refuse(opcode, GL_INVALID_ENUM, "not the render buffer target");
        }
        glBindRenderbuffer(GL_RENDERBUFFER, u(2));
        jsb_gl::holdRenderbuffer(u(2));
        return true;
    case 6:
        if (u(1) != GL_TEXTURE_2D && u(1) != GL_TEXTURE_CUBE_MAP) {
            return refuse(opcode, GL_INVALID_ENUM, "not a texture target of WebGL");
        }
        keel::glcache::bindTexture(u(1), u(2));
        jsb_gl::holdTexture(u(1));
        return true;
    case 7:
        glBlendColor(f(1), f(2), f(3), f(4));
        return true;
    case 8:
        glBlendEquation(u(1));
        return true;
    case 9:
        glBlendEquationSeparate(u(1), u(2));
        return true;
    case 10:
        glBlendFunc(u(1), u(2));
        return true;
    case 11:
        glBlendFuncSeparate(u(1), u(2), u(3), u(4));
        return true;
    case 14:
        glClear(u(1));
        return true;
    case 15:
        glClearColor(f(1), f(2), f(3), f(4));
        return true;
    case 16:
        glClearDepthf(f(1));
        return true;
    case 17:
        glClearStencil(i(1));
        return true;
    case 18:
        glColorMask(b(1), b(2), b(3), b(4));
        return true;
    case 20:
        glCompileShader(u(1));
        return true;
    case 23:
        glCopyTexImage2D(u(1), i(2), u(3), i(4), i(5), i(6), i(7), i(8));
        return true;
    case 24:
        glCopyTexSubImage2D(u(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8));
        return true;
    case 25:
        glCullFace(u(1));
        return true;
    case 26:
        // Deletes go through deleteName with the object kind rather than calling GL's delete
        // functions directly.
        jsb_gl::deleteName(Type::BUFFER, u(1));
        return true;
    case 27:
        jsb_gl::deleteName(Type::FRAMEBUFFER, u(1));
        return true;
    case 28:
        jsb_gl::deleteName(Type::PROGRAM, u(1));
        return true;
    case 29:
        jsb_gl::deleteName(Type::RENDERBUFFER, u(1));
        return true;
    case 30:
        jsb_gl::deleteName(Type::SHADER, u(1));
        return true;
    case 31:
        jsb_gl::deleteName(Type::TEXTURE, u(1));
        return true;
    case 32:
        glDepthFunc(u(1));
        return true;
    case 33:
        glDepthMask(b(1));
        return true;
    case 34:
        glDepthRangef(f(1), f(2));
        return true;
    case 35:
        glDetachShader(u(1), u(2));
        return true;
    case 36:
        glDisable(u(1));
        return true;
    case 37:
        keel::glcache::disableVertexAttribArray(u(1));
        return true;
    case 38: {
        // The check's GL error code becomes the refusal code, so GL never runs a draw the check
        // rejects.
        const GLenum fetch = jsb_gl::checkArraysFetch(i(2), i(3));
        if (fetch != GL_NO_ERROR) {
            return refuse(opcode, fetch, "the draw would read past its arrays");
        }
        glDrawArrays(u(1), i(2), i(3));
        return true;
    }
    case 39: {
        // The index offset is read as 64 bits and is checked together with the count and type
        // before the draw.
        const GLenum fetch = jsb_gl::checkElementsFetch(i(2), u(3), l(4));
        if (fetch != GL_NO_ERROR) {
            return refuse(opcode, fetch, "the draw would read past its indices or arrays");
        }
        glDrawElements(u(1), i(2), u(3), offsetPointer(l(4)));
        return true;
    }
    case 40:
        glEnable(u(1));
        return true;
    case 41:
        keel::glcache::enableVertexAttribArray(u(1));
        return true;
    case 42:
        glFinish();
        return true;
    case 43:
        glFlush();
        return true;
    case 44:
        if (!attachable(opcode)) {
            return false;
        }
        // A depth-stencil attachment is made as two attachments, depth and stencil, of the same
        // render buffer.
        if (u(2) == GL_DEPTH_STENCIL_ATTACHMENT) {
            glFramebufferRenderbuffer(u(1), GL_DEPTH_ATTACHMENT, u(3), u(4));
            glFramebufferRenderbuffer(u(1), GL_STENCIL_ATTACHMENT, u(3), u(4));
        } else {
            glFramebufferRenderbuffer(u(1), u(2), u(3), u(4));
        }
        return true;
    case 45:
        if (!attachable(opcode)) {
            return false;
        }
        glFramebufferTexture2D(u(1), u(2), u(3), u(4), i(5));
        return true;
    case 46:
        glFrontFace(u(1));
        return true;
    case 47:
        glGenerateMipmap(u(1));
        return true;
    case 48:
        glHint(u(1), u(2));
        return true;
    case 49:
        glLineWidth(f(1));
        return true;
    case 50:
        glLinkProgram(u(1));
        // Linking changes the draw state that the draw checks depend on, so it is noted here.
        jsb_gl::noteDrawStateChanged();
        return true;
    case 51: {
        // Any setting or value the check rejects is refused; the rest go through the state cache.
        const GLenum refused = jsb_gl::checkPixelStore(u(1), i(2));
        if (refused != GL_NO_ERROR) {
            return refuse(opcode, refused, "not a pixel-store setting scripts may change");
        }
        keel::glcache::pixelStorei(u(1), i(2));
        return true;
    }
    case 52:
        glPolygonOffset(f(1), f(2));
        return true;
    case 53:
        // A GL_DEPTH_STENCIL format is stored as GL_DEPTH24_STENCIL8; every other format is passed
        // through unchanged.
        glRenderbufferStorage(u(1), u(2) == GL_DEPTH_STENCIL ? GL_DEPTH24_STENCIL8 : u(2), i(3), i(4));
        return true;
    case 54:
        glSampleCoverage(f(1), b(2));
        return true;
    case 55:
        keel::glcache::scissor(i(1), i(2), i(3), i(4));
        return true;
    case 57:
        glStencilFunc(u(1), i(2), u(3));
        return true;
    case 58:
        glStencilFuncSeparate(u(1), u(2), i(3), u(4));
        return true;
    case 59:
        glStencilMask(u(1));
        return true;
    case 60:
        glStencilMaskSeparate(u(1), u(2));
        return true;
    case 61:
        glStencilOp(u(1), u(2), u(3));
        return true;
    case 62:
        glStencilOpSeparate(u(1), u(2), u(3), u(4));
        return true;
    case 64:
        glTexParameterf(u(1), u(2), f(3));
        return true;
    case 65:
        glTexParameteri(u(1), u(2), i(3));
        return true;
    case 67:
        glUniform1f(i(1), f(2));
        return true;
    case 68:
        // The fv uniforms pass the stream's floats directly. The counts divide n by the vector
        // size, so for 2fv, n = 7 sets three vectors and ignores the last value.
        glUniform1fv(i(1), n, floats(3));
        return true;
    case 69:
        glUniform1i(i(1), i(2));
        return true;
    case 70:
        return uniformInts(opcode, n, glUniform1iv, 1);
    case 71:
        glUniform2f(i(1), f(2), f(3));
        return true;
    case 72:
        glUniform2fv(i(1), n / 2, floats(3));
        return true;
    case 73:
        glUniform2i(i(1), i(2), i(3));
        return true;
    case 74:
        return uniformInts(opcode, n, glUniform2iv, 2);
    case 75:
        glUniform3f(i(1), f(2), f(3), f(4));
        return true;
    case 76:
        glUniform3fv(i(1), n / 3, floats(3));
        return true;
    case 77:
        glUniform3i(i(1), i(2), i(3), i(4));
        return true;
    case 78:
        return uniformInts(opcode, n, glUniform3iv, 3);
    case 79:
        glUniform4f(i(1), f(2), f(3), f(4), f(5));
        return true;
    case 80:
        glUniform4fv(i(1), n / 4, floats(3));
        return true;
    case 81:
        glUniform4i(i(1), i(2), i(3), i(4), i(5));
        return true;
    case 82:
        return uniformInts(opcode, n, glUniform4iv, 4);
    case 83:
        // Matrices read their values from index 4, after the transpose flag. The count is n
        // divided by the matrix size, so n = 20 sets one 4x4 matrix.
        glUniformMatrix2fv(i(1), n / 4, b(2), floats(4));
        return true;
    case 84:
        glUniformMatrix3fv(i(1), n / 9, b(2), floats(4));
        return true;
    case 85:
        glUniformMatrix4fv(i(1), n / 16, b(2), floats(4));
        return true;
    case 86:
        glUseProgram(u(1));
        return true;
    case 87:
        glValidateProgram(u(1));
        return true;
    case 88:
        glVertexAttrib1f(u(1), f(2));
        return true;
    case 89:
        glVertexAttrib2f(u(1), f(2), f(3));
        return true;
    case 90:
        glVertexAttrib3f(u(1), f(2), f(3), f(4));
        return true;
    case 91:
        glVertexAttrib4f(u(1), f(2), f(3), f(4), f(5));
        return true;
    case 92:
        return vertexAttribValues(opcode, n, 1, glVertexAttrib1fv);
    case 93:
        return vertexAttribValues(opcode, n, 2, glVertexAttrib2fv);
    case 94:
        return vertexAttribValues(opcode, n, 3, glVertexAttrib3fv);
    case 95:
        return vertexAttribValues(opcode, n, 4, glVertexAttrib4fv);
    case 96:
        // Without an array buffer the offset would be an address to read from.
        if (!jsb_gl::isArrayBufferBound()) {
            return refuse(opcode, GL_INVALID_OPERATION, "no array buffer is bound");
        }
        // The offset is taken as 64 bits. holdAttributeBuffer records the attribute's buffer after
        // the pointer is set.
        keel::glcache::vertexAttribPointer(u(1), i(2), u(3), b(4), i(5), offsetPointer(l(6)));
        jsb_gl::holdAttributeBuffer(u(1));
        return true;
    case 97:
        keel::glcache::viewport(i(1), i(2), i(3), i(4));
        return true;
    default:
        return true;
    }
}

} // namespace

// Takes exactly three arguments. The third must be a number, but its value is not used. All three
// arguments are checked before an empty batch returns true.
JSB_GL_FUNCTION(JSB_glFlushCommand) {
    if (!jsb_gl::checkCount(s, site, 3)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    GLuint count = 0;
    if (!seval_to_uint32(args[0], &count)) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("arg0 isn't a number!", stderr);
        fflush(stderr);
        return false;
    }
    uint32_t byteLength = 0;
    void* data = nullptr;
    if (!JSB_get_arraybufferview_dataptr(args[1], &byteLength, &data)) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("Convert arg1 as typed array failed!", stderr);
        fflush(stderr);
        return false;
    }
    GLuint unused = 0;
    if (!seval_to_uint32(args[2], &unused)) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("arg2 isn't a number!", stderr);
        fflush(stderr);
        return false;
    }
    // An empty batch succeeds even when the view has no data.
    if (count == 0) {
        return true;
    }
    // byteLength / 4 is the number of whole floats in the view, so trailing bytes are ignored: a
    // 10-byte view holds 2 floats, and a count of 3 is refused.
    if (data == nullptr || count > byteLength / 4) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("Command count exceeds the command array!", stderr);
        fflush(stderr);
        jsb_gl::pendingError = GL_INVALID_VALUE;
        return false;
    }
    Batch batch(site, static_cast<const uint8_t*>(data), count);
    return batch.run();
}
