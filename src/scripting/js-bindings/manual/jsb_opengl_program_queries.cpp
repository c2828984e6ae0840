// `__gl` queries of shaders and programs: parameters, logs and sources,
// active attributes and uniforms, attached shaders, uniform values and the
// shader precision table.

#include <memory>
#include <new>
#include <string>

#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"

namespace {

using Type = WebGLObject::Type;
using Program = jsb_gl::Object<Type::PROGRAM>;
using Shader = jsb_gl::Object<Type::SHADER>;

// Line numbers these messages have always carried.
constexpr int kUniformTypeLine = 3804;
constexpr int kShaderTypeLine = 4207;
constexpr int kPrecisionTypeLine = 4231;

// Allocates at least one byte, since a length of 0 or less gets 1. The buffer starts as an empty
// string, so text GL never writes still reads as "". Out of memory gives null instead of an
// exception, and every caller then leaves its result as it stood.
std::unique_ptr<char[]> allocateText(GLint length) {
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(length > 0 ? length : 1)]);
    if (text != nullptr) {
        text[0] = '\0';
    }
    return text;
}

// A log or source text of `length` bytes, read by `read`; empty when GL has
// none (or refused the object: then it wrote no length).
template <typename Read>
void setText(GLint length, Read read, se::Value* result) {
    // GL's text lengths count the terminator, so anything under 1 means there is no text, and the
    // answer is "" rather than null.
    if (length < 1) {
        result->setString("");
        return;
    }
    std::unique_ptr<char[]> text = allocateText(length);
    // When the allocation fails, the result keeps what the caller set before; textQuery has
    // already set null.
    if (text == nullptr) {
        return;
    }
    // read is given the whole buffer size, so GL writes at most length - 1 characters and its
    // terminator.
    read(length, text.get());
    // Forces a terminator into the last byte in case GL wrote less or nothing. For a length of 5
    // the buffer is 5 bytes and text[4] is cleared.
    text[static_cast<size_t>(length) - 1] = '\0';
    result->setString(text.get());
}

// Shared steps of the info-log and source queries.
template <typename Arg, typename Query, typename Read>
bool textQuery(se::State& s, const jsb_gl::Site& site, Query query, Read read) {
    // The count is checked before the result is touched, so a wrong count leaves the result as it
    // was. A refused conversion leaves it null.
    if (!jsb_gl::checkCount(s, site, 1)) {
        return false;
    }
    s.rval().setNull();
    Arg object;
    if (!jsb_gl::convertArgs(s, site, &object)) {
        return false;
    }
    // Stays 0 when GL rejects the name, and setText turns that 0 into "".
    GLint length = 0;
    query(object.name, &length);
    setText(
        length, [&](GLint size, char* text) { read(object.name, size, text); }, &s.rval());
    return true;
}

// Shared steps of getActiveAttrib and getActiveUniform.
template <typename Read>
bool activeInfo(se::State& s, const jsb_gl::Site& site, GLenum maxLengthName, Read read) {
    Program program;
    GLint index = 0;
    // The count is checked first, before the arguments are converted or the result is set.
    if (!jsb_gl::checkCount(s, site, 2)) {
        return false;
    }
    // Conversion runs before the result is nulled, so every exit after this point leaves null
    // unless a record is made, a refused argument included.
    const bool converted = jsb_gl::convertArgs(s, site, &program, &index);
    s.rval().setNull();
    if (!converted) {
        return false;
    }
    // A negative index is stopped here and never reaches the GLuint cast below.
    if (index < 0) {
        JSB_GL_FAIL(GL_INVALID_VALUE);
    }
    GLint maxLength = 0;
    // This is the longest active name with its terminator. When there are none it is 0, and then
    // the buffer and the size passed to GL both fall to 1.
    glGetProgramiv(program.name, maxLengthName, &maxLength);
    std::unique_ptr<char[]> name = allocateText(maxLength);
    if (name == nullptr) {
        return true;
    }
    // These are sentinels: GL leaves size and type unwritten for an index out of range or a
    // refused program. In that case the result stays null.
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    read(program.name, static_cast<GLuint>(index), maxLength > 0 ? maxLength : 1, nullptr, &size, &type,
         name.get());
    if (size == -1 || type == static_cast<GLenum>(-1)) {
        return true;
    }
    se::Object* info = se::Object::createObjectWithClass(jsb_gl::activeInfoClass());
    if (info == nullptr) {
        return true;
    }
    // The result takes hold of the record before the creation reference is dropped, so the record
    // lives as long as it is the result. Its three properties are filled in afterwards.
    s.rval().setObject(info, true);
    info->decRef();
    info->setProperty("size", se::Value(size));
    info->setProperty("type", se::Value(static_cast<int32_t>(type)));
    info->setProperty("name", se::Value(name.get()));
    return true;
}

// A new typed array of `count` values.
template <typename T>
void setTypedArray(se::Object::TypedArrayType type, const T* values, size_t count, se::Value* result) {
    // count is in elements and the byte length is count * sizeof(T), so 3 floats take 12 bytes. An
    // array that could not be made leaves the result untouched.
    se::HandleObject array(se::Object::createTypedArray(type, values, count * sizeof(T)));
    if (!array.isEmpty()) {
        result->setObject(array.get());
    }
}

// The two arguments of a parameter query: the object (not null) and the
// parameter's name. A null object is reported at `nullLine`.
template <typename Arg>
bool parameterQueryArgs(se::State& s, const jsb_gl::Site& site, int nullLine, Arg* object, GLenum* pname) {
    if (!jsb_gl::checkCount(s, site, 2)) {
        return false;
    }
    // A null or undefined object is reported here, at the caller's own nullLine, before any
    // conversion is tried.
    if (s.args()[0].isNullOrUndefined()) {
        jsb_gl::reportConversionFailure(site, nullLine);
        return false;
    }
    return jsb_gl::convertArgs(s, site, object, pname);
}

// Builds a plain array rather than a typed one, with each GL int turned into true when it is
// nonzero.
void setBooleanArray(const GLint* values, uint32_t count, se::Value* result) {
    se::HandleObject array(se::Object::createArrayObject(count));
    if (array.isEmpty()) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        array->setArrayElement(i, se::Value(values[i] != 0));
    }
    result->setObject(array.get());
}

} // namespace

JSB_GL_FUNCTION(JSB_glGetProgramParameter) {
    // The result is null from the start, so a refused argument or an unlisted pname both answer
    // null.
    s.rval().setNull();
    Program program;
    GLenum pname = 0;
    if (!parameterQueryArgs(s, site, __LINE__, &program, &pname)) {
        return false;
    }
    // Only the single-valued names this query answers reach GL.
    GLint value = 0;
    switch (pname) {
    case GL_DELETE_STATUS:
    case GL_LINK_STATUS:
    case GL_VALIDATE_STATUS:
        glGetProgramiv(program.name, pname, &value);
        // Status names answer true only for a positive GL value.
        s.rval().setBoolean(value > 0);
        break;
    case GL_ATTACHED_SHADERS:
    case GL_ACTIVE_UNIFORMS:
    case GL_ACTIVE_ATTRIBUTES:
        glGetProgramiv(program.name, pname, &value);
        s.rval().setInt32(value);
        break;
    default:
        break;
    }
    return true;
}

JSB_GL_FUNCTION(JSB_glGetShaderParameter) {
    s.rval().setNull();
    Shader shader;
    GLenum pname = 0;
    if (!parameterQueryArgs(s, site, __LINE__, &shader, &pname)) {
        return false;
    }
    // Room for more than one value: GL decides what a name writes.
    GLint values[4] = {0, 0, 0, 0};
    glGetShaderiv(shader.name, pname, values);
    // Only the two status names become booleans. Every other name answers values[0] as an int,
    // which is 0 when GL writes nothing.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().setBoolean(values[0] != 0);
    } else {
        s.rval().setInt32(values[0]);
    }
    return true;
}

// Reads the length from GL_INFO_LOG_LENGTH and the text from glGetProgramInfoLog, both through
// textQuery and setText.
JSB_GL_FUNCTION(JSB_glGetProgramInfoLog) {
    return textQuery<Program>(
        s, site, [](GLuint name, GLint* length) { glGetProgramiv(name, GL_INFO_LOG_LENGTH, length); },
        [](GLuint name, GLint size, char* text) { glGetProgramInfoLog(name, size, nullptr, text); });
}

// Does the same as the program log, with the shader's own length query and reader.
JSB_GL_FUNCTION(JSB_glGetShaderInfoLog) {
    return textQuery<Shader>(
        s, site, [](GLuint name, GLint* length) { glGetShaderiv(name, GL_INFO_LOG_LENGTH, length); },
        [](GLuint name, GLint size, char* text) { glGetShaderInfoLog(name, size, nullptr, text); });
}

// The length from GL_SHADER_SOURCE_LENGTH includes the terminator, which is what setText expects.
JSB_GL_FUNCTION(JSB_glGetShaderSource) {
    return textQuery<Shader>(
        s, site, [](GLuint name, GLint* length) { glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, length); },
        [](GLuint name, GLint size, char* text) { glGetShaderSource(name, size, nullptr, text); });
}

// Differs from getActiveUniform only in the max-length name and the GL reader it passes to
// activeInfo.
JSB_GL_FUNCTION(JSB_glGetActiveAttrib) {
    return activeInfo(s, site, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttrib);
}

JSB_GL_FUNCTION(JSB_glGetActiveUniform) {
    return activeInfo(s, site, GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniform);
}

JSB_GL_FUNCTION(JSB_glGetAttachedShaders) {
    if (!jsb_gl::checkCount(s, site, 1)) {
        return false;
    }
    s.rval().setNull();
    Program program;
    if (!jsb_gl::convertArgs(s, site, &program)) {
        return false;
    }
    // GL writes no count for a name it refuses.
    GLint count = -1;
    glGetProgramiv(program.name, GL_ATTACHED_SHADERS, &count);
    // A refused program leaves count at -1. A missing native program object is reported as
    // GL_INVALID_VALUE; a present one that GL refuses is reported as GL_NO_ERROR.
    if (count < 0) {
        JSB_GL_FAIL(program.object == nullptr ? GL_INVALID_VALUE : GL_NO_ERROR);
    }
    // Allocates one slot more than count, so a count of 0 still gets a buffer; the slots start at
    // zero.
    std::unique_ptr<GLuint[]> names(new (std::nothrow) GLuint[static_cast<size_t>(count) + 1]());
    if (names == nullptr) {
        return true;
    }
    GLsizei written = 0;
    glGetAttachedShaders(program.name, count, &written, names.get());
    se::HandleObject array(se::Object::createArrayObject(static_cast<size_t>(count)));
    if (array.isEmpty()) {
        return true;
    }
    uint32_t next = 0;
    // GL may write fewer names than count, so the loop stops at the smaller of the two.
    for (GLsizei i = 0; i < written && i < count; ++i) {
        // Only names found in the shader table are returned, packed from index 0. Attached shaders
        // that the table does not hold are skipped.
        se::Object* shader = jsb_gl::shaderTableFind(names[static_cast<size_t>(i)]);
        if (shader != nullptr) {
            array->setArrayElement(next++, se::Value(shader));
        }
    }
    s.rval().setObject(array.get());
    return true;
}

JSB_GL_FUNCTION(JSB_glGetUniformfv) {
    if (!jsb_gl::checkCount(s, site, 2)) {
        return false;
    }
    s.rval().setNull();
    // A null or undefined program or location is reported here, before conversion.
    if (s.args()[0].isNullOrUndefined() || s.args()[1].isNullOrUndefined()) {
        jsb_gl::reportConversionFailure(site, __LINE__);
        return false;
    }
    Program program;
    GLuint location = 0;
    if (!jsb_gl::convertArgs(s, site, &program, &location)) {
        return false;
    }
    GLint count = 0;
    GLint longest = 0;
    // The uniform's type is found by location: the loop walks the active uniforms and takes the
    // type of the first one whose name resolves to the asked location.
    glGetProgramiv(program.name, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program.name, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::unique_ptr<char[]> name = allocateText(longest > 0 ? longest + 1 : 1);
    GLint type = -1;
    // If the allocation failed the loop is skipped, type stays -1, and the call ends in the
    // unsupported-type error.
    for (GLint i = 0; name != nullptr && i < count; ++i) {
        GLint size = 0;
        GLenum uniformType = 0;
        name[0] = '\0';
        // bufSize is longest while the buffer holds longest + 1, so the name always ends in a
        // terminator.
        glGetActiveUniform(program.name, static_cast<GLuint>(i), longest, nullptr, &size, &uniformType, name.get());
        const GLint found = glGetUniformLocation(program.name, name.get());
        // If no active uniform's name resolves to the location, type stays -1.
        if (found >= 0 && static_cast<GLuint>(found) == location) {
            type = static_cast<GLint>(uniformType);
            break;
        }
    }
    const auto at = static_cast<GLint>(location);
    // floats has room for the largest case, a mat4's 16 values; ints holds up to an ivec4 or
    // bvec4.
    GLfloat floats[16] = {};
    GLint ints[4] = {};
    using TypedArrayType = se::Object::TypedArrayType;
    // Samplers answer with their texture unit as an int.
    switch (type) {
    case GL_INT:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
        glGetUniformiv(program.name, at, ints);
        s.rval().setInt32(ints[0]);
        return true;
    case GL_FLOAT:
        glGetUniformfv(program.name, at, floats);
        s.rval().setFloat(floats[0]);
        return true;
    case GL_BOOL:
        glGetUniformiv(program.name, at, ints);
        s.rval().setBoolean(ints[0] != 0);
        return true;
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4: {
        static const size_t kCounts[] = {2, 3, 4};
        // Matrices get their count directly. Vectors index kCounts by their distance from
        // GL_FLOAT_VEC2, so GL_FLOAT_VEC3 gives kCounts[1] = 3.
        const size_t values = type == GL_FLOAT_MAT2   ? 4
                              : type == GL_FLOAT_MAT3 ? 9
                              : type == GL_FLOAT_MAT4 ? 16
                                                      : kCounts[type - GL_FLOAT_VEC2];
        glGetUniformfv(program.name, at, floats);
        setTypedArray(TypedArrayType::FLOAT32, floats, values, &s.rval());
        return true;
    }
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
        glGetUniformiv(program.name, at, ints);
        // The count comes from the enum's distance: GL_INT_VEC4 gives 2 + 2 = 4 ints.
        setTypedArray(TypedArrayType::INT32, ints, static_cast<size_t>(type - GL_INT_VEC2 + 2), &s.rval());
        return true;
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4:
        glGetUniformiv(program.name, at, ints);
        // Booleans use the same arithmetic, so GL_BOOL_VEC3 gives 3 booleans.
        setBooleanArray(ints, static_cast<uint32_t>(type - GL_BOOL_VEC2 + 2), &s.rval());
        return true;
    // This branch is also reached with type -1 when no active uniform matched the location.
    default:
        se::internal::reportError(JSB_OPENGL_SOURCE, kUniformTypeLine,
                                  "glGetUniformfv: Uniform Type (%d) not supported", type);
        return false;
    }
}

JSB_GL_FUNCTION(JSB_glGetShaderPrecisionFormat) {
    keel::renderer::DeviceGraphics::markStateStale();
    const se::ValueArray& args = s.args();
    // Fewer than two arguments returns false with no report. Extra arguments are ignored.
    if (args.size() < 2) {
        return false;
    }
    GLuint shaderType = 0;
    GLuint precisionType = 0;
    // A failed conversion prints the call site and a message to stderr, flushing it at once.
    if (!seval_to_uint32(args[0], &shaderType)) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("Convert shadertype failed!", stderr);
        fflush(stderr);
        return false;
    }
    if (!seval_to_uint32(args[1], &precisionType)) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("Convert precisiontype failed!", stderr);
        fflush(stderr);
        return false;
    }
    if (shaderType != GL_FRAGMENT_SHADER && shaderType != GL_VERTEX_SHADER) {
        se::internal::reportError(JSB_OPENGL_SOURCE, kShaderTypeLine, "Unsupported shadertype: %u", shaderType);
        return false;
    }
    // The six names from GL_LOW_FLOAT to GL_HIGH_INT form one range, and the first three are the
    // float kinds that isFloat tests for.
    if (precisionType < GL_LOW_FLOAT || precisionType > GL_HIGH_INT) {
        se::internal::reportError(JSB_OPENGL_SOURCE, kPrecisionTypeLine, "Unsupported precisiontype: %u",
                                  precisionType);
        return false;
    }
    // A fixed answer: what scripts size their shaders by, whatever the GPU.
    const bool isFloat = precisionType <= GL_HIGH_FLOAT;
    se::HandleObject format(se::Object::createPlainObject());
    // If the object cannot be made, the call returns true with the result untouched.
    if (format.isEmpty()) {
        return true;
    }
    // Low, medium and high all answer alike: float kinds give 127, 127 and 23, and int kinds give
    // 31, 30 and 0.
    format->setProperty("rangeMin", se::Value(isFloat ? 127 : 31));
    format->setProperty("rangeMax", se::Value(isFloat ? 127 : 30));
    format->setProperty("precision", se::Value(isFloat ? 23 : 0));
    s.rval().setObject(format.get());
    return true;
}
