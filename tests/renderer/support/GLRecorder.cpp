/*
 * Records GL calls as text for tests by standing between the code under test and GL. Each __wrap_
 * function made by KEEL_WRAP hands its name and arguments to Call, which formats them through the
 * text overloads, passes the string to GLRecorder::record, and then calls the __real_ function so
 * GL still runs. Recording uses one flag and one list at file scope: start clears the list and
 * sets the flag, and stop clears the flag and moves the list out. No strings are built while the
 * flag is off. only and contains search a returned list by function name.
 */
#include "GLRecorder.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace keeltest {

namespace {

// Checked by Call before any formatting and again by record, so calls outside start and stop cost
// one branch and leave no trace.
bool s_recording = false;
// Filled in call order; stop moves it out, and start clears whatever is left behind.
std::vector<std::string> s_calls;

// A GL array argument, shown with its values.
template <typename T>
struct Values {
    // The caller's array, read only while the call is being formatted.
    const T* data;
    // The number of elements to show, already multiplied by the components per item in the
    // wrappers: glUniform3fv with count 2 shows 6 floats.
    size_t count;
};

// GL floats take this non-template overload, which wins over the template on an exact match, so
// 0.5f shows as 0.5 rather than as std::to_string's 0.500000.
std::string text(float v) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(v));
    return buffer;
}

// Pointers show as their address in decimal, so a null pointer shows as 0 and a buffer offset
// passed as a pointer shows as that offset. Everything else goes to std::to_string, where a
// GLboolean is promoted to int, so it shows as 1 or 0 and not as a character.
template <typename T>
std::string text(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return std::to_string(reinterpret_cast<uintptr_t>(v));
    } else {
        return std::to_string(v);
    }
}

// A null array shows as "[]" and is not read; otherwise the elements are joined with ", ", as in
// "[1, 0.5]".
template <typename T>
std::string text(Values<T> values) {
    std::string shown = "[";
    for (size_t i = 0; values.data != nullptr && i < values.count; ++i) {
        shown += (i == 0 ? "" : ", ") + text(values.data[i]);
    }
    return shown + "]";
}

// Collects one call's name and arguments: Call("glEnable")(cap).
struct Call {
    // The GL function name, a string literal from the wrapper macro, so it outlives every call.
    const char* name;
    // Each argument goes through the text overload for its own type, so Values arguments print as
    // bracketed lists and the others print as single numbers.
    template <typename... A>
    void operator()(A... args) const {
        // Nothing is built while not recording: the calls stay free of allocations.
        if (!s_recording) {
            return;
        }
        // The fold below puts ", " before every argument but the first: Call{"glViewport"}(0, 0,
        // 32, 32) gives "glViewport(0, 0, 32, 32)".
        std::string shown = std::string(name) + "(";
        bool first = true;
        ((shown += (first ? "" : ", ") + text(args), first = false), ...);
        GLRecorder::record(shown + ")");
    }
};

} // namespace

// Clears the list before turning recording on, so calls from an earlier recording never show up in
// the next stop.
void GLRecorder::start() {
    s_calls.clear();
    s_recording = true;
}

// The flag goes off first, so nothing is appended while the list is being moved out. The
// moved-from list is cleared by the next start.
std::vector<std::string> GLRecorder::stop() {
    s_recording = false;
    return std::move(s_calls);
}

// Matches the name followed by "(", so asking for glUniform1f does not also return glUniform1fv
// calls. A call shorter than that prefix compares unequal and is left out.
std::vector<std::string> GLRecorder::only(const std::vector<std::string>& calls, const std::string& name) {
    std::vector<std::string> matching;
    for (const std::string& call : calls) {
        if (call.compare(0, name.size() + 1, name + "(") == 0) {
            matching.push_back(call);
        }
    }
    return matching;
}

// True as soon as one call of that name was recorded; no order is implied.
bool GLRecorder::contains(const std::vector<std::string>& calls, const std::string& name) {
    return !only(calls, name).empty();
}

// Tests can also call this to put their own marker lines among the GL calls. It is ignored outside
// start and stop, like the wrappers.
void GLRecorder::record(std::string call) {
    if (s_recording) {
        s_calls.push_back(std::move(call));
    }
}

} // namespace keeltest

// Each wrapper notes the call (while recording) and passes it on.
#define KEEL_WRAP(name, params, shown, args)                                                                   \
    extern "C" void __real_##name params;                                                                      \
    extern "C" void __wrap_##name params {                                                                     \
        keeltest::Call{#name} shown;                                                                           \
        __real_##name args;                                                                                    \
    }
// KEEL_WRAP declares the __real_ symbol and defines the __wrap_ one. When linked with --wrap,
// calls to the GL name reach __wrap_, and __real_ reaches GL. This short form passes the same list
// both as the shown arguments and as the forwarded ones.
#define KEEL_WRAP_SAME(name, params, args) KEEL_WRAP(name, params, args, args)

using keeltest::Values;

// Wrappers whose GL arrays should show their values use KEEL_WRAP with a Values argument sized by
// count times the components per item, such as 16 for glUniformMatrix4fv. Pointers left in the
// short form, such as glBufferData's data, show only as an address.
KEEL_WRAP_SAME(glActiveTexture, (GLenum texture), (texture))
KEEL_WRAP_SAME(glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))
KEEL_WRAP_SAME(glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))
KEEL_WRAP_SAME(glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))
KEEL_WRAP_SAME(glBindTexture, (GLenum target, GLuint texture), (target, texture))
KEEL_WRAP_SAME(glBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
KEEL_WRAP_SAME(glBlendEquation, (GLenum mode), (mode))
KEEL_WRAP_SAME(glBlendEquationSeparate, (GLenum rgb, GLenum alpha), (rgb, alpha))
KEEL_WRAP_SAME(glBlendFunc, (GLenum src, GLenum dst), (src, dst))
KEEL_WRAP_SAME(glBlendFuncSeparate, (GLenum src, GLenum dst, GLenum srcA, GLenum dstA), (src, dst, srcA, dstA))
KEEL_WRAP_SAME(glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
               (target, size, data, usage))
KEEL_WRAP_SAME(glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),
               (target, offset, size, data))
KEEL_WRAP_SAME(glClear, (GLbitfield mask), (mask))
KEEL_WRAP_SAME(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
KEEL_WRAP_SAME(glClearDepthf, (GLfloat d), (d))
KEEL_WRAP_SAME(glClearStencil, (GLint s), (s))
KEEL_WRAP_SAME(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
KEEL_WRAP_SAME(glCompressedTexImage2D,
               (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,
                GLsizei imageSize, const void* data),
               (target, level, internalformat, width, height, border, imageSize, data))
KEEL_WRAP_SAME(glCompressedTexSubImage2D,
               (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                GLsizei imageSize, const void* data),
               (target, level, x, y, width, height, format, imageSize, data))
KEEL_WRAP_SAME(glCullFace, (GLenum mode), (mode))
KEEL_WRAP(glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, Values<GLuint>{buffers, size_t(n)}), (n, buffers))
KEEL_WRAP_SAME(glDepthFunc, (GLenum func), (func))
KEEL_WRAP_SAME(glDepthMask, (GLboolean flag), (flag))
KEEL_WRAP_SAME(glDepthRangef, (GLfloat n, GLfloat f), (n, f))
KEEL_WRAP_SAME(glDisable, (GLenum cap), (cap))
KEEL_WRAP_SAME(glDisableVertexAttribArray, (GLuint index), (index))
KEEL_WRAP_SAME(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
KEEL_WRAP_SAME(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
               (mode, count, type, indices))
KEEL_WRAP_SAME(glEnable, (GLenum cap), (cap))
KEEL_WRAP_SAME(glEnableVertexAttribArray, (GLuint index), (index))
KEEL_WRAP_SAME(glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb),
               (target, attachment, rbTarget, rb))
KEEL_WRAP_SAME(glFramebufferTexture2D,
               (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level),
               (target, attachment, texTarget, texture, level))
KEEL_WRAP_SAME(glGenerateMipmap, (GLenum target), (target))
KEEL_WRAP_SAME(glHint, (GLenum target, GLenum mode), (target, mode))
KEEL_WRAP_SAME(glLinkProgram, (GLuint program), (program))
KEEL_WRAP_SAME(glPixelStorei, (GLenum pname, GLint param), (pname, param))
KEEL_WRAP_SAME(glRenderbufferStorage, (GLenum target, GLenum format, GLsizei width, GLsizei height),
               (target, format, width, height))
KEEL_WRAP_SAME(glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
KEEL_WRAP_SAME(glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))
KEEL_WRAP_SAME(glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask), (face, func, ref, mask))
KEEL_WRAP_SAME(glStencilMask, (GLuint mask), (mask))
KEEL_WRAP_SAME(glStencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))
KEEL_WRAP_SAME(glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))
KEEL_WRAP_SAME(glStencilOpSeparate, (GLenum face, GLenum fail, GLenum zfail, GLenum zpass),
               (face, fail, zfail, zpass))
KEEL_WRAP_SAME(glTexImage2D,
               (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels),
               (target, level, internalformat, width, height, border, format, type, pixels))
KEEL_WRAP_SAME(glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
KEEL_WRAP_SAME(glTexSubImage2D,
               (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                GLenum type, const void* pixels),
               (target, level, x, y, width, height, format, type, pixels))
KEEL_WRAP_SAME(glUniform1f, (GLint location, GLfloat v), (location, v))
KEEL_WRAP_SAME(glUniform1i, (GLint location, GLint v), (location, v))
KEEL_WRAP(glUniform1fv, (GLint location, GLsizei count, const GLfloat* v),
          (location, count, Values<GLfloat>{v, size_t(count)}), (location, count, v))
KEEL_WRAP(glUniform2fv, (GLint location, GLsizei count, const GLfloat* v),
          (location, count, Values<GLfloat>{v, size_t(count) * 2}), (location, count, v))
KEEL_WRAP(glUniform3fv, (GLint location, GLsizei count, const GLfloat* v),
          (location, count, Values<GLfloat>{v, size_t(count) * 3}), (location, count, v))
KEEL_WRAP(glUniform4fv, (GLint location, GLsizei count, const GLfloat* v),
          (location, count, Values<GLfloat>{v, size_t(count) * 4}), (location, count, v))
KEEL_WRAP(glUniform1iv, (GLint location, GLsizei count, const GLint* v),
          (location, count, Values<GLint>{v, size_t(count)}), (location, count, v))
KEEL_WRAP(glUniform2iv, (GLint location, GLsizei count, const GLint* v),
          (location, count, Values<GLint>{v, size_t(count) * 2}), (location, count, v))
KEEL_WRAP(glUniform3iv, (GLint location, GLsizei count, const GLint* v),
          (location, count, Values<GLint>{v, size_t(count) * 3}), (location, count, v))
KEEL_WRAP(glUniform4iv, (GLint location, GLsizei count, const GLint* v),
          (location, count, Values<GLint>{v, size_t(count) * 4}), (location, count, v))
KEEL_WRAP(glUniformMatrix2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),
          (location, count, transpose, Values<GLfloat>{v, size_t(count) * 4}), (location, count, transpose, v))
KEEL_WRAP(glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),
          (location, count, transpose, Values<GLfloat>{v, size_t(count) * 9}), (location, count, transpose, v))
KEEL_WRAP(glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),
          (location, count, transpose, Values<GLfloat>{v, size_t(count) * 16}), (location, count, transpose, v))
KEEL_WRAP_SAME(glUseProgram, (GLuint program), (program))
KEEL_WRAP_SAME(glVertexAttribPointer,
               (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),
               (index, size, type, normalized, stride, pointer))
KEEL_WRAP_SAME(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
