// `__gl` draws and vertex arrays: the draw calls with their range checks,
// the capabilities, and the attribute pointers and values.

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace {

using jsb_gl::Check;
using jsb_gl::FloatArray;
using Type = WebGLObject::Type;

// Asks GL for the program in use; 0 means none.
GLint currentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// All argument and range checks are left to checkDrawArrays, whose error code is returned in place
// of the draw.
Check drawArrays(GLenum mode, GLint first, GLint count) {
    const GLenum refused = jsb_gl::checkDrawArrays(first, count);
    if (refused != GL_NO_ERROR) {
        return jsb_gl::fail(refused);
    }
    glDrawArrays(mode, first, count);
    return jsb_gl::ok();
}

// Checks run in order: index type, signs, offset alignment, a program in use, a bound element
// buffer, the index range, then the fetch check. The first failure returns its error and the draw
// is skipped.
Check drawElements(GLenum mode, GLint count, GLenum type, GLint offset) {
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (count < 0 || offset < 0) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    // Offsets must fall on an index boundary, so offset 3 fails for GL_UNSIGNED_SHORT.
    const GLint indexSize = type == GL_UNSIGNED_BYTE ? 1 : 2;
    if (offset % indexSize != 0) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    if (currentProgram() < 1) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    if (elementBuffer < 1) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    GLint bufferSize = 0;
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    // A zero count skips the range check, so an offset at or beyond the buffer's end is accepted.
    // The difference is taken in 64 bits so it cannot overflow. Example: a 10-byte buffer with
    // offset 4 and shorts leaves room for 3 indices, so a count of 4 fails.
    if (count != 0) {
        const int64_t rest = static_cast<int64_t>(bufferSize) - offset;
        if (rest <= 0 || count > rest / indexSize) {
            return jsb_gl::fail(GL_INVALID_OPERATION);
        }
    }
    const GLenum fetch = jsb_gl::checkElementsFetch(count, type, offset);
    if (fetch != GL_NO_ERROR) {
        return jsb_gl::fail(fetch);
    }
    glDrawElements(mode, count, type, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    return jsb_gl::ok();
}

// Only these capabilities may be enabled; glEnable refuses any other with GL_INVALID_ENUM.
bool isEnableCap(GLenum cap) {
    switch (cap) {
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
        return true;
    default:
        return false;
    }
}

// Accepts five component types. Stride must be between 0 and 255 and the offset non-negative, and
// both must be multiples of the type's size, so a GL_FLOAT offset of 6 fails. A bound array buffer
// is required last.
Check vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, GLint offset) {
    if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
        type != GL_FLOAT) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (stride < 0 || stride > 255 || offset < 0) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    const GLint alignment = type == GL_FLOAT ? 4 : type == GL_SHORT || type == GL_UNSIGNED_SHORT ? 2 : 1;
    if (stride % alignment != 0 || offset % alignment != 0) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    // Without an array buffer the offset would be an address to read from.
    if (!jsb_gl::isArrayBufferBound()) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    keel::glcache::vertexAttribPointer(index, size, type, normalized, stride,
                                       reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    jsb_gl::holdAttributeBuffer(index);
    return jsb_gl::ok();
}

// GL reads N values: refused when the array holds fewer.
template <GLsizei N, void (*Set)(GLuint, const GLfloat*)>
Check vertexAttribfv(GLuint index, const FloatArray& values) {
    // The array's length is checked against the N values GL will read.
    if (values.count() < N) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    Set(index, values.values());
    return jsb_gl::ok();
}

} // namespace

JSB_GL_BIND(JSB_glDrawArrays, drawArrays)
JSB_GL_BIND(JSB_glVertexAttribPointer, vertexAttribPointer)
JSB_GL_BIND(JSB_glVertexAttrib1fv, (vertexAttribfv<1, glVertexAttrib1fv>))
JSB_GL_BIND(JSB_glVertexAttrib2fv, (vertexAttribfv<2, glVertexAttrib2fv>))
JSB_GL_BIND(JSB_glVertexAttrib3fv, (vertexAttribfv<3, glVertexAttrib3fv>))
JSB_GL_BIND(JSB_glVertexAttrib4fv, (vertexAttribfv<4, glVertexAttrib4fv>))

JSB_GL_FUNCTION(JSB_glDrawElements) {
    // Needs four arguments: the first three are converted strictly, while the offset is read on
    // its own below.
    if (!jsb_gl::checkCount(s, site, 4)) {
        return false;
    }
    GLenum mode = 0;
    GLint count = 0;
    GLenum type = 0;
    if (!jsb_gl::convertArgs(s, site, &mode, &count, &type)) {
        return false;
    }
    // An offset that is not a number counts as 0.
    GLint offset = 0;
    // The result of seval_to_int32 is not checked; offset keeps 0 if the conversion does not set
    // it.
    if (s.args()[3].isNumber()) {
        seval_to_int32(s.args()[3], &offset);
    }
    const Check check = drawElements(mode, count, type, offset);
    // Returns true on success; otherwise the result of failCheck, which is given the site's line
    // and the check's error code.
    return check.error == GL_NO_ERROR || jsb_gl::failCheck(site, site.line, check.error);
}

JSB_GL_FUNCTION(JSB_glEnable) {
    if (!jsb_gl::checkCount(s, site, 1)) {
        return false;
    }
    // A null or undefined capability is refused before conversion is tried.
    if (s.args()[0].isNullOrUndefined()) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    GLenum cap = 0;
    if (!jsb_gl::convertArgs(s, site, &cap)) {
        return false;
    }
    if (!isEnableCap(cap)) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    glEnable(cap);
    return true;
}

JSB_GL_FUNCTION(JSB_glGetVertexAttrib) {
    GLuint index = 0;
    GLenum pname = 0;
    if (!jsb_gl::readArgs(s, site, &index, &pname)) {
        return false;
    }
    // The current value is returned as a Float32Array of four values. If that array cannot be
    // created, the return value is left unset.
    if (pname == GL_CURRENT_VERTEX_ATTRIB) {
        GLfloat values[4] = {0, 0, 0, 0};
        glGetVertexAttribfv(index, pname, values);
        se::HandleObject array(
            se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values, sizeof(values)));
        if (!array.isEmpty()) {
            s.rval().setObject(array.get());
        }
        return true;
    }
    // Room for more than one value: GL decides what a name writes.
    GLint values[4] = {0, 0, 0, 0};
    // The integer query's first value decides the result type, as set by the branches below.
    glGetVertexAttribiv(index, pname, values);
    if (pname == GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) {
        se::Object* buffer = nullptr;
        // The buffer's GL name is mapped back to its script object; a name with no script object
        // gives null.
        if (jsb_gl::scriptObjectOf(Type::BUFFER, static_cast<GLuint>(values[0]), &buffer) == jsb_gl::Lookup::Found) {
            s.rval().setObject(buffer);
        } else {
            s.rval().setNull();
        }
    } else if (pname == GL_VERTEX_ATTRIB_ARRAY_ENABLED || pname == GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) {
        s.rval().setBoolean(values[0] != 0);
    } else {
        s.rval().setInt32(values[0]);
    }
    return true;
}

JSB_GL_FUNCTION(JSB_glGetVertexAttribOffset) {
    GLuint index = 0;
    GLenum pname = 0;
    if (!jsb_gl::readArgs(s, site, &index, &pname)) {
        return false;
    }
    // Any other parameter name returns without setting a return value.
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        return true;
    }
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, pname, &pointer);
    // The attribute's pointer holds its buffer offset, which is returned as a number.
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    return true;
}
