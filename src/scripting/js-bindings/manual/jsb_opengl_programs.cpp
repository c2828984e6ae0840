// `__gl` functions of shaders and programs: making, deleting, compiling and
// linking them, and the attribute and uniform locations.

#include <string>

#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace {

using Type = WebGLObject::Type;
using Program = jsb_gl::Object<Type::PROGRAM>;
using Shader = jsb_gl::Object<Type::SHADER>;

// The wrappers here take Program and Shader arguments and pass their name fields straight to GL.
// Any error they cause is left for GL to record.
void attachShader(Program program, Shader shader) {
    glAttachShader(program.name, shader.name);
}

void detachShader(Program program, Shader shader) {
    glDetachShader(program.name, shader.name);
}

void bindAttribLocation(Program program, GLuint index, const std::string& name) {
    glBindAttribLocation(program.name, index, name.c_str());
}

void compileShader(Shader shader) {
    glCompileShader(shader.name);
}

void linkProgram(Program program) {
    // noteDrawStateChanged follows every link, whether or not the link succeeded.
    glLinkProgram(program.name);
    jsb_gl::noteDrawStateChanged();
}

void useProgram(Program program) {
    glUseProgram(program.name);
}

void validateProgram(Program program) {
    glValidateProgram(program.name);
}

void shaderSource(Shader shader, const std::string& source) {
    const char* text = source.c_str();
    // With a null length array, GL reads the source up to its first terminator, so a script string
    // that contains a NUL is cut off there.
    glShaderSource(shader.name, 1, &text, nullptr);
}

GLint getAttribLocation(Program program, const std::string& name) {
    // Returns GL's answer unchanged, including -1 for a name that is not found.
    return glGetAttribLocation(program.name, name.c_str());
}

} // namespace

JSB_GL_BIND(JSB_glAttachShader, attachShader)
JSB_GL_BIND(JSB_glDetachShader, detachShader)
JSB_GL_BIND(JSB_glBindAttribLocation, bindAttribLocation)
JSB_GL_BIND(JSB_glCompileShader, compileShader)
JSB_GL_BIND(JSB_glLinkProgram, linkProgram)
JSB_GL_BIND(JSB_glUseProgram, useProgram)
JSB_GL_BIND(JSB_glValidateProgram, validateProgram)
JSB_GL_BIND(JSB_glShaderSource, shaderSource)
JSB_GL_BIND(JSB_glGetAttribLocation, getAttribLocation)
JSB_GL_BIND(JSB_glDeleteProgram, jsb_gl::deleteObject<Type::PROGRAM>)
JSB_GL_BIND(JSB_glDeleteShader, jsb_gl::deleteObject<Type::SHADER>)

JSB_GL_FUNCTION(JSB_glCreateProgram) {
    if (!jsb_gl::checkCount(s, site, 0)) {
        return false;
    }
    // The new name becomes the result through wrapNewName. Only shaders go into the shader table.
    jsb_gl::wrapNewName(Type::PROGRAM, glCreateProgram(), &s.rval());
    return true;
}

JSB_GL_FUNCTION(JSB_glCreateShader) {
    GLenum type = 0;
    // readArgs checks the count and converts the single argument.
    if (!jsb_gl::readArgs(s, site, &type)) {
        return false;
    }
    // The kind is checked before GL is called; 0, for example, fails with GL_INVALID_ENUM and no
    // shader is made.
    if (type != GL_FRAGMENT_SHADER && type != GL_VERTEX_SHADER) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    jsb_gl::wrapNewName(Type::SHADER, glCreateShader(type), &s.rval());
    return true;
}

JSB_GL_FUNCTION(JSB_glGetUniformLocation) {
    Program program;
    std::string name;
    if (!jsb_gl::checkCount(s, site, 2)) {
        return false;
    }
    // Null also when the arguments are refused.
    s.rval().setNull();
    if (!jsb_gl::convertArgs(s, site, &program, &name)) {
        return false;
    }
    const GLint location = glGetUniformLocation(program.name, name.c_str());
    // A location of -1 leaves the result null, so scripts get null rather than -1.
    if (location >= 0) {
        s.rval().setInt32(location);
    }
    return true;
}
