/*
 * Compiles and links two GLSL sources into a GL program, then reads the active attributes and
 * uniforms back from GL, storing each with a name hash and its location. Each uniform gets an
 * upload function and element size from a table keyed by GL type, picked once at link time, and
 * Uniform::setUniform bounds how many elements it hands to that function. Values may arrive as
 * ints or floats; valueAs converts them to what the GL call needs.
 */
#include "renderer/gfx/Program.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

#include "base/SaturatingCast.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/VertexFormat.h"

namespace keel {
namespace renderer {

namespace {

// Ids start at 0 and each init takes the next, so a re-initialised program gets a new id.
uint32_t s_nextProgramId = 0;

// The value as `To` elements: as it is when it already holds them, else
// converted (floats truncate toward zero) into a buffer that only grows.
template <typename To>
const To* valueAs(const void* value, size_t elements, bool isInt) {
    // When the stored kind matches the requested one the caller's pointer is returned unchanged;
    // otherwise the result lives in one static buffer per type, valid only until the next
    // conversion of that type.
    constexpr bool wantInt = std::is_same_v<To, GLint>;
    if (isInt == wantInt) {
        return static_cast<const To*>(value);
    }
    static std::vector<To> converted;
    if (converted.size() < elements) {
        converted.resize(elements);
    }
    for (size_t i = 0; i < elements; ++i) {
        if constexpr (wantInt) {
            converted[i] = saturatingCast<GLint>(static_cast<const float*>(value)[i]);
        } else {
            converted[i] = static_cast<float>(static_cast<const GLint*>(value)[i]);
        }
    }
    return converted.data();
}

// The count is ignored: a single uniform always uploads one value.
void setInt(GLint location, GLsizei, const void* value, bool isInt) {
    glUniform1i(location, *valueAs<GLint>(value, 1, isInt));
}
void setFloat(GLint location, GLsizei, const void* value, bool isInt) {
    glUniform1f(location, *valueAs<float>(value, 1, isInt));
}

template <int N>
void setIntVector(GLint location, GLsizei count, const void* value, bool isInt) {
    // count elements of N components each: count 2 with N 3 converts 6 values.
    const GLint* v = valueAs<GLint>(value, static_cast<size_t>(count) * N, isInt);
    if constexpr (N == 1) {
        glUniform1iv(location, count, v);
    } else if constexpr (N == 2) {
        glUniform2iv(location, count, v);
    } else if constexpr (N == 3) {
        glUniform3iv(location, count, v);
    } else {
        glUniform4iv(location, count, v);
    }
}

template <int N>
void setFloatVector(GLint location, GLsizei count, const void* value, bool isInt) {
    const float* v = valueAs<float>(value, static_cast<size_t>(count) * N, isInt);
    if constexpr (N == 1) {
        glUniform1fv(location, count, v);
    } else if constexpr (N == 2) {
        glUniform2fv(location, count, v);
    } else if constexpr (N == 3) {
        glUniform3fv(location, count, v);
    } else {
        glUniform4fv(location, count, v);
    }
}

template <int N>
void setMatrix(GLint location, GLsizei count, const void* value, bool isInt) {
    // Each matrix is N times N floats, passed untransposed.
    const float* v = valueAs<float>(value, static_cast<size_t>(count) * N * N, isInt);
    if constexpr (N == 2) {
        glUniformMatrix2fv(location, count, GL_FALSE, v);
    } else if constexpr (N == 3) {
        glUniformMatrix3fv(location, count, GL_FALSE, v);
    } else {
        glUniformMatrix4fv(location, count, GL_FALSE, v);
    }
}

struct SetterEntry {
    Program::Setter single;
    Program::Setter array;
    uint32_t elementBytes;
};

// The upload function of each GL uniform type, for single and array uniforms.
const std::unordered_map<GLenum, SetterEntry>& setterTable() {
    static const std::unordered_map<GLenum, SetterEntry> table = [] {
        std::unordered_map<GLenum, SetterEntry> t;
        // Ints, bools and samplers all upload as one 32-bit integer.
        const SetterEntry sampler{setInt, setIntVector<1>, 4};
        for (GLenum type : {GLenum(GL_INT), GLenum(GL_BOOL), GLenum(GL_SAMPLER_2D), GLenum(GL_SAMPLER_CUBE),
                            GLenum(GL_SAMPLER_3D), GLenum(GL_SAMPLER_2D_SHADOW), GLenum(GL_SAMPLER_2D_ARRAY),
                            GLenum(GL_SAMPLER_2D_ARRAY_SHADOW), GLenum(GL_SAMPLER_CUBE_SHADOW),
                            GLenum(GL_INT_SAMPLER_2D), GLenum(GL_INT_SAMPLER_3D), GLenum(GL_INT_SAMPLER_CUBE),
                            GLenum(GL_INT_SAMPLER_2D_ARRAY), GLenum(GL_UNSIGNED_INT_SAMPLER_2D),
                            GLenum(GL_UNSIGNED_INT_SAMPLER_3D), GLenum(GL_UNSIGNED_INT_SAMPLER_CUBE),
                            GLenum(GL_UNSIGNED_INT_SAMPLER_2D_ARRAY), GLenum(0x8D66) /* external image */}) {
            t[type] = sampler;
        }
        t[GL_FLOAT] = {setFloat, setFloatVector<1>, 4};
        // The vector and matrix setters already take a count, so single and array uniforms share
        // one function.
        t[GL_FLOAT_VEC2] = {setFloatVector<2>, setFloatVector<2>, 8};
        t[GL_FLOAT_VEC3] = {setFloatVector<3>, setFloatVector<3>, 12};
        t[GL_FLOAT_VEC4] = {setFloatVector<4>, setFloatVector<4>, 16};
        t[GL_INT_VEC2] = {setIntVector<2>, setIntVector<2>, 8};
        t[GL_INT_VEC3] = {setIntVector<3>, setIntVector<3>, 12};
        t[GL_INT_VEC4] = {setIntVector<4>, setIntVector<4>, 16};
        t[GL_BOOL_VEC2] = {setIntVector<2>, setIntVector<2>, 8};
        t[GL_BOOL_VEC3] = {setIntVector<3>, setIntVector<3>, 12};
        t[GL_BOOL_VEC4] = {setIntVector<4>, setIntVector<4>, 16};
        t[GL_FLOAT_MAT2] = {setMatrix<2>, setMatrix<2>, 16};
        // 3 x 3 floats x 4 bytes = 36.
        t[GL_FLOAT_MAT3] = {setMatrix<3>, setMatrix<3>, 36};
        t[GL_FLOAT_MAT4] = {setMatrix<4>, setMatrix<4>, 64};
        return t;
    }();
    return table;
}

// The shader object, or 0 after logging the source and GL's reasons.
GLuint compileShader(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        return shader;
    }
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // At least one byte keeps the buffer non-empty so &shown[0] is valid even when GL reports
    // length 0.
    std::string shown(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderSource(shader, length, nullptr, &shown[0]);
    gfxLog("E/renderer (86): ERROR: Failed to compile shader:\n%s\n", shown.c_str());
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::string info;
    if (logLength > 0) {
        info.assign(static_cast<size_t>(logLength), '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, &info[0]);
    }
    gfxLog("E/renderer (89): %s\n", info.c_str());
    // The failed shader object is deleted here, so callers only have to handle 0.
    glDeleteShader(shader);
    return 0;
}

} // namespace

void Program::Uniform::setUniform(const void* value, size_t bytes, bool isInt, size_t count) const {
    if (setter == nullptr || elementBytes == 0) {
        return;
    }
    // Example: a vec4 array of size 3 given 64 bytes and count 5 has 64/16 = 4 available, capped
    // at min(3, 5), so 3 are uploaded.
    size_t available = bytes / elementBytes;
    if (size == -1) {
        // A single uniform (size -1) uploads at most one element however many bytes come.
        available = std::min<size_t>(available, 1);
    } else if (size > 0) {
        available = std::min(available, std::min(static_cast<size_t>(size), count));
    } else {
        available = std::min(available, count);
    }
    if (available == 0) {
        return;
    }
    setter(location, static_cast<GLsizei>(available), value, isInt);
}

Program::~Program() {
    if (_glID != 0) {
        glDeleteProgram(_glID);
    }
}

// Does not compile; link does that later from the stored sources.
bool Program::init(DeviceGraphics* device, const std::string& vertSource, const std::string& fragSource) {
    if (device == nullptr) {
        gfxLog("E/renderer: Program init needs a device");
        return false;
    }
    _device = device;
    _vertSource = vertSource;
    _fragSource = fragSource;
    _id = s_nextProgramId++;
    // The earlier program is deleted and attributes, uniforms and the linked flag are reset, so
    // the next link starts fresh.
    if (_glID != 0) {
        glDeleteProgram(_glID);
        _glID = 0;
    }
    _attributes.clear();
    _uniforms.clear();
    _linked = false;
    return true;
}

void Program::link() {
    // A link that failed leaves _linked false, so a later call compiles again.
    if (_linked) {
        return;
    }
    const GLuint vertShader = compileShader(GL_VERTEX_SHADER, _vertSource);
    if (vertShader == 0) {
        return;
    }
    const GLuint fragShader = compileShader(GL_FRAGMENT_SHADER, _fragSource);
    if (fragShader == 0) {
        glDeleteShader(vertShader);
        return;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertShader);
    glAttachShader(program, fragShader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_FALSE) {
        gfxLog("E/renderer (293): ERROR: Failed to link program: %u\n", program);
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::string info;
        if (logLength > 0) {
            info.assign(static_cast<size_t>(logLength), '\0');
            glGetProgramInfoLog(program, logLength, nullptr, &info[0]);
        }
        gfxLog("E/renderer (295): %s\n", info.c_str());
        glDeleteShader(vertShader);
        glDeleteShader(fragShader);
        glDeleteProgram(program);
        return;
    }
    // GL keeps the shaders while they stay attached to the linked program, so they can be flagged
    // for deletion now.
    glDeleteShader(vertShader);
    glDeleteShader(fragShader);
    _glID = program;

    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (count >= 1 && maxLength >= 1) {
        // One byte beyond GL's maximum name length so the buffer always has room.
        std::vector<char> name(static_cast<size_t>(maxLength) + 1, '\0');
        for (GLint i = 0; i < count; ++i) {
            Attribute attribute;
            GLsizei length = 0;
            glGetActiveAttrib(program, static_cast<GLuint>(i), maxLength, &length, &attribute.size, &attribute.type,
                              name.data());
            // Only the returned length is copied, not the whole buffer.
            attribute.name.assign(name.data(), static_cast<size_t>(std::max(length, 0)));
            attribute.hash = VertexFormat::hashName(attribute.name);
            attribute.location = glGetAttribLocation(program, attribute.name.c_str());
            _attributes.push_back(attribute);
        }
    }

    count = 0;
    maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (count >= 1 && maxLength >= 1) {
        std::vector<char> name(static_cast<size_t>(maxLength) + 1, '\0');
        for (GLint i = 0; i < count; ++i) {
            Uniform uniform;
            GLsizei length = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), maxLength, &length, &uniform.size, &uniform.type,
                               name.data());
            uniform.name.assign(name.data(), static_cast<size_t>(std::max(length, 0)));
            bool isArray = false;
            const size_t bracket = uniform.name.rfind('[');
            // An array uniform comes back as a name like "lights[0]"; cutting at the last bracket
            // leaves "lights" for hashing and lookup.
            if (maxLength >= 4 && bracket != std::string::npos) {
                uniform.name.resize(bracket);
                isArray = true;
            }
            uniform.hash = VertexFormat::hashName(uniform.name);
            uniform.location = glGetUniformLocation(program, uniform.name.c_str());
            // Reads and clears GL's error flag after the location query, logging any error with
            // the uniform's name.
            const GLenum error = glGetError();
            if (error != GL_NO_ERROR) {
                gfxLog("E/renderer (371): error: 0x%x  uniformName: %s\n", error, uniform.name.c_str());
            }
            auto entry = setterTable().find(uniform.type);
            if (entry != setterTable().end()) {
                // Without a table entry the setter stays null and elementBytes 0, so setUniform
                // never uploads this uniform.
                uniform.setter = isArray ? entry->second.array : entry->second.single;
                uniform.elementBytes = entry->second.elementBytes;
            } else {
                gfxLog("W/renderer: uniform %s has a type the device cannot set: 0x%x", uniform.name.c_str(),
                       uniform.type);
            }
            if (!isArray) {
                // Marks the uniform as not an array, which setUniform uses to cap it at one
                // element.
                uniform.size = -1;
            }
            _uniforms.push_back(uniform);
        }
    }
    // Set only after a full success, so any earlier return leaves the program unlinked.
    _linked = true;
}

} // namespace renderer
} // namespace keel
