/*
 * Backs the cache functions with one process-wide State holding buffer bindings, enabled-attribute
 * bits, recorded attribute pointers, the unpack alignment and the two WebGL unpack flags. Calls
 * that would not change a cached value return before reaching GL, while texture, framebuffer,
 * viewport and scissor calls always pass through. Two counters let callers notice resets and any
 * change to what vertex arrays read, and the flip and premultiply helpers rewrite pixel bytes in
 * memory before an upload.
 */
#include "renderer/gfx/GLStateCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace keel {
namespace glcache {

namespace {

// Differs from 0, so after a reset even binding buffer 0 reaches GL.
constexpr GLuint kUnsetBinding = 0xFFFFFFFF;
// No real alignment is negative, so the first alignment call after a reset always reaches GL.
constexpr GLint kUnsetAlignment = -1;

// The cache's state. GL thread only, like GL itself.
struct State {
    GLuint arrayBuffer = kUnsetBinding;
    GLuint elementArrayBuffer = kUnsetBinding;
    GLint unpackAlignment = kUnsetAlignment;
    // One bit per location; the 16 tracked locations fit in 32 bits.
    uint32_t enabledAttributes = 0;
    // Each entry also keeps the array buffer bound when its pointer was set, which
    // getBoundVertexSize compares against.
    VertexAttributePointerInfo attributes[kMaxCachedAttributes];
    bool flipY = false;
    bool premultiplyAlpha = false;
};

State& state() {
    static State s;
    return s;
}

// entry[a * 256 + c] = colour c premultiplied by alpha a, rounded up.
const uint8_t* premultiplyTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                // Adding 254 before dividing rounds up: a=128, c=100 gives 13054/255 = 51; a=0
                // always gives 0, and a=255 returns c unchanged.
                t[static_cast<size_t>(a * 256 + c)] = static_cast<uint8_t>((a * c + 254) / 255);
            }
        }
        return t;
    }();
    return table.data();
}

// Bytes of one tightly packed row for the formats that can be flipped, else 0.
size_t rowBytes(GLenum format, GLsizei width) {
    switch (format) {
    case GL_RGB:
        return static_cast<size_t>(width) * 3;
    case GL_RGBA:
        return static_cast<size_t>(width) * 4;
    case GL_LUMINANCE:
        return static_cast<size_t>(width);
    case GL_LUMINANCE_ALPHA:
        return static_cast<size_t>(width) * 2;
    default:
        return 0;
    }
}

int componentBytes(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_FLOAT:
        return 4;
    default:
        return 0;
    }
}

uint32_t s_resetCount = 0;
uint32_t s_vertexArrayGeneration = 0;

} // namespace

void reset() {
    // Only the cached copy is cleared; GL keeps its real state, so the next calls simply go
    // through to it.
    state() = State();
    ++s_resetCount;
    ++s_vertexArrayGeneration;
}

uint32_t resetCount() {
    return s_resetCount;
}

uint32_t vertexArrayGeneration() {
    return s_vertexArrayGeneration;
}

void activeTexture(GLenum unit) {
    glActiveTexture(unit);
}

void bindTexture(GLenum target, GLuint texture) {
    glBindTexture(target, texture);
}

void bindFramebuffer(GLenum target, GLuint framebuffer) {
    glBindFramebuffer(target, framebuffer);
}

// Only array and element-array bindings are cached; any other target always reaches GL and still
// bumps the generation.
void bindBuffer(GLenum target, GLuint buffer) {
    GLuint* cached = target == GL_ARRAY_BUFFER           ? &state().arrayBuffer
                     : target == GL_ELEMENT_ARRAY_BUFFER ? &state().elementArrayBuffer
                                                         : nullptr;
    if (cached != nullptr) {
        if (*cached == buffer) {
            return;
        }
        *cached = buffer;
    }
    ++s_vertexArrayGeneration;
    glBindBuffer(target, buffer);
}

void deleteBuffers(GLsizei count, const GLuint* buffers) {
    for (GLsizei i = 0; i < count; ++i) {
        // GL unbinds a deleted buffer, so the cached binding is forgotten and the next bind of any
        // name reaches GL.
        if (buffers[i] == state().arrayBuffer) {
            state().arrayBuffer = kUnsetBinding;
        } else if (buffers[i] == state().elementArrayBuffer) {
            state().elementArrayBuffer = kUnsetBinding;
        }
    }
    ++s_vertexArrayGeneration;
    glDeleteBuffers(count, buffers);
}

void enableVertexAttribArray(GLuint location) {
    // Locations 16 and up are dropped silently and never reach GL.
    if (location >= kMaxCachedAttributes) {
        return;
    }
    const uint32_t bit = 1u << location;
    if ((state().enabledAttributes & bit) == 0) {
        state().enabledAttributes |= bit;
        ++s_vertexArrayGeneration;
        glEnableVertexAttribArray(location);
    }
}

void disableVertexAttribArray(GLuint location) {
    if (location >= kMaxCachedAttributes) {
        return;
    }
    const uint32_t bit = 1u << location;
    if ((state().enabledAttributes & bit) != 0) {
        glDisableVertexAttribArray(location);
        state().enabledAttributes &= ~bit;
        ++s_vertexArrayGeneration;
    }
}

void vertexAttribPointer(GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer) {
    if (location >= kMaxCachedAttributes) {
        return;
    }
    // Not deduplicated: every call reaches GL and bumps the generation, recording the array buffer
    // bound at this moment.
    state().attributes[location] = {location, state().arrayBuffer, size, type, normalized, stride, pointer};
    ++s_vertexArrayGeneration;
    glVertexAttribPointer(location, size, type, normalized, stride, pointer);
}

// Sums size times component bytes over enabled attributes recorded under the current array buffer:
// a float vec3 at 0 and a float vec2 at 1 give 12 + 8 = 20. Types componentBytes does not know add
// 0.
int getBoundVertexSize() {
    int bytes = 0;
    for (GLuint location = 0; location < kMaxCachedAttributes; ++location) {
        const VertexAttributePointerInfo& info = state().attributes[location];
        if ((state().enabledAttributes & (1u << location)) != 0 && info.vbo == state().arrayBuffer) {
            bytes += info.size * componentBytes(info.type);
        }
    }
    return bytes;
}

void viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    glViewport(x, y, width, height);
}

void scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    glScissor(x, y, width, height);
}

void pixelStorei(GLenum pname, GLint param) {
    // The two flags are held here and never passed to GL; the colourspace flag is ignored, and
    // other names reach GL uncached.
    switch (pname) {
    case GL_UNPACK_ALIGNMENT:
        if (state().unpackAlignment != param) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, param);
            state().unpackAlignment = param;
        }
        break;
    case UNPACK_FLIP_Y_WEBGL:
        state().flipY = param != 0;
        break;
    case UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        state().premultiplyAlpha = param != 0;
        break;
    case UNPACK_COLORSPACE_CONVERSION_WEBGL:
        break;
    default:
        glPixelStorei(pname, param);
        break;
    }
}

bool getUnpackFlipY() {
    return state().flipY;
}

bool getUnpackPremultiplyAlpha() {
    return state().premultiplyAlpha;
}

void applyUnpackFlags(GLenum format, GLsizei width, GLsizei height, size_t length, uint8_t* pixels) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // RGBA, 4 wide, 3 high: rowSize 16, so at least 48 bytes are needed or nothing is changed.
    const size_t rowSize = rowBytes(format, width);
    // Data of a wider or packed type would not match the rows assumed here;
    // whatever the type, no byte beyond the caller's buffer is touched.
    if (rowSize == 0 || rowSize * static_cast<size_t>(height) > length) {
        return;
    }
    // Rows i and height-1-i swap through a scratch row; the middle row of an odd height stays put.
    // Flipping comes before premultiplying.
    if (state().flipY && height >= 2) {
        std::vector<uint8_t> row(rowSize);
        for (GLsizei i = 0; i < height / 2; ++i) {
            uint8_t* top = pixels + static_cast<size_t>(i) * rowSize;
            uint8_t* bottom = pixels + static_cast<size_t>(height - 1 - i) * rowSize;
            memcpy(row.data(), top, rowSize);
            memcpy(top, bottom, rowSize);
            memcpy(bottom, row.data(), rowSize);
        }
    }
    if (state().premultiplyAlpha) {
        premultiplyAlpha(pixels, pixels, format, width, height);
    }
}

// source and destination may be the same buffer, since each pixel's bytes are read before they are
// overwritten. No length is checked: the caller supplies width times height pixels, and negative
// sizes count as zero.
void premultiplyAlpha(const uint8_t* source, uint8_t* destination, GLenum format, GLsizei width, GLsizei height) {
    if (format != GL_RGBA && format != GL_LUMINANCE_ALPHA) {
        return;
    }
    const uint8_t* table = premultiplyTable();
    const size_t pixelCount = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    if (format == GL_LUMINANCE_ALPHA) {
        for (size_t i = 0; i < pixelCount; ++i) {
            const uint8_t alpha = source[i * 2 + 1];
            destination[i * 2] = table[alpha * 256 + source[i * 2]];
            destination[i * 2 + 1] = alpha;
        }
        return;
    }
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint8_t* in = source + i * 4;
        uint8_t* out = destination + i * 4;
        const uint8_t alpha = in[3];
        out[0] = table[alpha * 256 + in[0]];
        out[1] = table[alpha * 256 + in[1]];
        out[2] = table[alpha * 256 + in[2]];
        out[3] = alpha;
    }
}

} // namespace glcache
} // namespace keel
