#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "base/Configuration.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_objects.hpp"

namespace jsb_gl {

namespace {

// How many attribute locations an attribute of this type takes.
GLint locationsOf(GLenum type) {
    switch (type) {
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT2x3:
    case GL_FLOAT_MAT2x4:
        return 2;
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT3x2:
    case GL_FLOAT_MAT3x4:
        return 3;
    case GL_FLOAT_MAT4:
    case GL_FLOAT_MAT4x2:
    case GL_FLOAT_MAT4x3:
        return 4;
    default:
        return 1;
    }
}

// Bytes one vertex of an array reads; 0 for a type not known here.
int64_t elementBytes(GLenum type, GLint size) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return size;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
        return int64_t{2} * size;
    case GL_FLOAT:
    case GL_FIXED:
    case GL_INT:
    case GL_UNSIGNED_INT:
        return int64_t{4} * size;
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return 4;
    default:
        return 0;
    }
}

// The byte size of a buffer, asked through the array binding, which is put back.
int64_t bufferSize(GLuint buffer, GLuint boundArrayBuffer) {
    if (buffer != boundArrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (buffer != boundArrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, boundArrayBuffer);
    }
    return size;
}

// How many vertices an enabled array can give from its buffer (INT64_MAX
// when it is disabled); false when it would read from an address instead
// of a buffer, or its layout is not known here.
bool arrayLimit(GLuint location, GLuint boundArrayBuffer, int64_t* limit) {
    *limit = INT64_MAX;
    GLint enabled = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (enabled == 0) {
        return true;
    }
    GLint buffer = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer <= 0) {
        return false;
    }
    GLint size = 0;
    GLint type = 0;
    GLint stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    const int64_t element = elementBytes(static_cast<GLenum>(type), size);
    const auto offset = static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
    if (element <= 0 || stride < 0 || offset < 0) {
        return false;
    }
    const int64_t step = stride != 0 ? stride : element;
    // Compared without overflow: a command may give an offset near INT64_MAX.
    const int64_t bytes = bufferSize(static_cast<GLuint>(buffer), boundArrayBuffer);
    if (offset > bytes || element > bytes - offset) {
        *limit = 0;
        return true;
    }
    *limit = (bytes - offset - element) / step + 1;
    return true;
}

// What the arrays of the current program allow, asked of GL.
struct DrawState {
    bool valid = false;
    uint32_t generation = 0;
    uint32_t cacheGeneration = 0;
    GLuint program = 0;
    // An enabled array the program reads has no buffer (or cannot be read).
    bool refused = false;
    // The most vertices every enabled array the program reads can give.
    int64_t maxVertices = INT64_MAX;
    // The bound array buffer's size, 0 without one.
    int64_t arrayBufferSize = 0;
};

uint32_t s_generation = 0;
DrawState s_lastState;

void measure(GLuint program, DrawState* state) {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    const auto boundBuffer = static_cast<GLuint>(bound);
    state->arrayBufferSize = bound > 0 ? bufferSize(boundBuffer, boundBuffer) : 0;
    // A failed relink leaves the previous executable in use, whose
    // attributes can no longer be asked for.
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        state->refused = true;
        return;
    }
    GLint attributes = 0;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    char shortName[128];
    std::unique_ptr<char[]> longName;
    char* name = shortName;
    GLsizei nameSize = sizeof(shortName);
    if (maxLength > nameSize) {
        longName.reset(new (std::nothrow) char[static_cast<size_t>(maxLength)]);
        if (longName == nullptr) {
            state->refused = true;
            return;
        }
        name = longName.get();
        nameSize = maxLength;
    }
    for (GLint i = 0; i < attributes; ++i) {
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveAttrib(program, static_cast<GLuint>(i), nameSize, nullptr, &size, &type, name);
        const GLint location = glGetAttribLocation(program, name);
        if (location < 0) {
            // Built-in inputs read no array.
            continue;
        }
        const GLint locations = locationsOf(type) * std::max(size, 1);
        for (GLint l = 0; l < locations; ++l) {
            int64_t limit = INT64_MAX;
            if (!arrayLimit(static_cast<GLuint>(location + l), boundBuffer, &limit)) {
                state->refused = true;
                return;
            }
            state->maxVertices = std::min(state->maxVertices, limit);
        }
    }
}

// The state of the program in use: the last one measured while nothing it
// depends on changed, else measured now. Only programs made through `__gl`
// are remembered: others may be relinked where no one tells.
const DrawState& drawState(GLuint program) {
    const uint32_t cacheGeneration = keel::glcache::vertexArrayGeneration();
    if (s_lastState.valid && s_lastState.program == program && s_lastState.generation == s_generation &&
        s_lastState.cacheGeneration == cacheGeneration) {
        return s_lastState;
    }
    s_lastState = DrawState();
    s_lastState.generation = s_generation;
    s_lastState.cacheGeneration = cacheGeneration;
    s_lastState.program = program;
    measure(program, &s_lastState);
    s_lastState.valid = isMapped(WebGLObject::Type::PROGRAM, program);
    return s_lastState;
}

GLint currentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// Vertices 0 .. vertexCount - 1 of the program in use come from buffers.
GLenum checkFetch(GLint program, int64_t vertexCount) {
    if (program <= 0) {
        return GL_INVALID_OPERATION;
    }
    const DrawState& state = drawState(static_cast<GLuint>(program));
    return state.refused || vertexCount > state.maxVertices ? GL_INVALID_OPERATION : GL_NO_ERROR;
}

// The largest index among `count` indices of `indexSize` bytes from the
// bound element buffer's byte `offset`, restart indices left out; -1 when
// the indices cannot be read.
int64_t largestIndex(GLint count, GLsizei indexSize, int64_t offset) {
    const void* mapped = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                                          static_cast<GLsizeiptr>(count) * indexSize, GL_MAP_READ_BIT);
    if (mapped == nullptr) {
        return -1;
    }
    const bool restart = glIsEnabled(GL_PRIMITIVE_RESTART_FIXED_INDEX) != GL_FALSE;
    const uint32_t restartIndex = indexSize == 1 ? 0xFFu : indexSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    int64_t largest = 0;
    for (GLint i = 0; i < count; ++i) {
        uint32_t index = 0;
        if (indexSize == 1) {
            index = static_cast<const uint8_t*>(mapped)[i];
        } else if (indexSize == 2) {
            index = static_cast<const uint16_t*>(mapped)[i];
        } else {
            index = static_cast<const uint32_t*>(mapped)[i];
        }
        if (!(restart && index == restartIndex)) {
            largest = std::max<int64_t>(largest, index);
        }
    }
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    return largest;
}

} // namespace

void noteDrawStateChanged() {
    ++s_generation;
}

GLenum checkDrawArrays(GLint first, GLint count) {
    if (first < 0) {
        return GL_INVALID_VALUE;
    }
    const GLint program = currentProgram();
    if (program <= 0) {
        return GL_INVALID_OPERATION;
    }
    const DrawState& state = drawState(static_cast<GLuint>(program));
    const int64_t vertexSize = keel::glcache::getBoundVertexSize();
    const int64_t needed = count > 0 ? vertexSize * (static_cast<int64_t>(first) + count) : vertexSize * count;
    if (needed > state.arrayBufferSize) {
        return GL_INVALID_OPERATION;
    }
    if (count > 0 && (state.refused || static_cast<int64_t>(first) + count > state.maxVertices)) {
        return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
}

GLenum checkVertexFetch(int64_t vertexCount) {
    return checkFetch(currentProgram(), vertexCount);
}

GLenum checkArraysFetch(GLint first, GLint count) {
    if (first < 0 || count <= 0) {
        // GL refuses these, or draws nothing.
        return GL_NO_ERROR;
    }
    return checkFetch(currentProgram(), static_cast<int64_t>(first) + count);
}

GLenum checkElementsFetch(GLint count, GLenum type, int64_t offset) {
    const GLsizei indexSize = type == GL_UNSIGNED_BYTE    ? 1
                              : type == GL_UNSIGNED_SHORT ? 2
                              : type == GL_UNSIGNED_INT   ? 4
                                                          : 0;
    if (indexSize == 0) {
        return GL_INVALID_ENUM;
    }
    if (count <= 0) {
        return GL_NO_ERROR;
    }
    // Without an element buffer the offset would be an address.
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    if (elementBuffer <= 0) {
        return GL_INVALID_OPERATION;
    }
    if (offset < 0 || offset % indexSize != 0) {
        return GL_INVALID_OPERATION;
    }
    GLint size = 0;
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // The offset first: a command may give one near INT64_MAX, and adding
    // to it would overflow.
    if (offset > size || static_cast<int64_t>(count) * indexSize > size - offset) {
        return GL_INVALID_OPERATION;
    }
    if (!keel::Configuration::getInstance()->isGLES3()) {
        // GL ES 2 cannot read the indices back: only the arrays' buffers are checked.
        return checkVertexFetch(0);
    }
    const int64_t largest = largestIndex(count, indexSize, offset);
    if (largest < 0) {
        return GL_INVALID_OPERATION;
    }
    return checkVertexFetch(largest + 1);
}

bool isArrayBufferBound() {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    return bound > 0;
}

bool isBufferTarget(GLenum target) {
    return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER;
}

bool isScriptFramebufferBound() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound > 0 && isMapped(WebGLObject::Type::FRAMEBUFFER, static_cast<GLuint>(bound));
}

GLenum checkPixelStore(GLenum pname, GLint param) {
    switch (pname) {
    case keel::glcache::UNPACK_FLIP_Y_WEBGL:
    case keel::glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL:
    case keel::glcache::UNPACK_COLORSPACE_CONVERSION_WEBGL:
        return GL_NO_ERROR;
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
        return param == 1 || param == 2 || param == 4 || param == 8 ? GL_NO_ERROR : GL_INVALID_VALUE;
    default:
        // Row lengths, skips and the like would let GL read or write past a script's array.
        return GL_INVALID_ENUM;
    }
}

} // namespace jsb_gl
