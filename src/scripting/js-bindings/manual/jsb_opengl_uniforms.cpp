// `__gl` uniform setters: scalars straight to GL, arrays from script Arrays
// (copied) or typed arrays (in place), matrices checked for their shape.

#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"

namespace {

using jsb_gl::Check;
using jsb_gl::FloatArray;
using jsb_gl::IntArray;

// glUniformNfv / glUniformNiv with as many whole vectors as the values hold.
template <GLsizei N, void (*Set)(GLint, GLsizei, const GLfloat*)>
void uniformfv(GLint location, const FloatArray& values) {
    Set(location, values.count() / N, values.values());
}

template <GLsizei N, void (*Set)(GLint, GLsizei, const GLint*)>
void uniformiv(GLint location, const IntArray& values) {
    Set(location, values.count() / N, values.values());
}

// Only untransposed matrices, and only whole ones.
template <GLsizei N, void (*Set)(GLint, GLsizei, GLboolean, const GLfloat*)>
Check uniformMatrixfv(GLint location, uint16_t transpose, const FloatArray& values) {
    if (transpose != 0 || values.count() % N != 0) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    Set(location, values.count() / N, GL_FALSE, values.values());
    return jsb_gl::ok();
}

} // namespace

JSB_GL_BIND(JSB_glUniform1f, glUniform1f)
JSB_GL_BIND(JSB_glUniform2f, glUniform2f)
JSB_GL_BIND(JSB_glUniform3f, glUniform3f)
JSB_GL_BIND(JSB_glUniform4f, glUniform4f)
JSB_GL_BIND(JSB_glUniform1i, glUniform1i)
JSB_GL_BIND(JSB_glUniform2i, glUniform2i)
JSB_GL_BIND(JSB_glUniform3i, glUniform3i)
JSB_GL_BIND(JSB_glUniform4i, glUniform4i)
JSB_GL_BIND(JSB_glUniform1fv, (uniformfv<1, glUniform1fv>))
JSB_GL_BIND(JSB_glUniform2fv, (uniformfv<2, glUniform2fv>))
JSB_GL_BIND(JSB_glUniform3fv, (uniformfv<3, glUniform3fv>))
JSB_GL_BIND(JSB_glUniform4fv, (uniformfv<4, glUniform4fv>))
JSB_GL_BIND(JSB_glUniform1iv, (uniformiv<1, glUniform1iv>))
JSB_GL_BIND(JSB_glUniform2iv, (uniformiv<2, glUniform2iv>))
JSB_GL_BIND(JSB_glUniform3iv, (uniformiv<3, glUniform3iv>))
JSB_GL_BIND(JSB_glUniform4iv, (uniformiv<4, glUniform4iv>))
JSB_GL_BIND(JSB_glUniformMatrix2fv, (uniformMatrixfv<4, glUniformMatrix2fv>))
JSB_GL_BIND(JSB_glUniformMatrix3fv, (uniformMatrixfv<9, glUniformMatrix3fv>))
JSB_GL_BIND(JSB_glUniformMatrix4fv, (uniformMatrixfv<16, glUniformMatrix4fv>))
