#pragma once

// A thin layer over a few GL entry points: it remembers buffer bindings,
// enabled vertex attributes and the unpack alignment so repeated calls that
// change nothing never reach GL, and it keeps the two WebGL pixel-store
// flags (flip-Y, premultiply-alpha) that GL ES lacks, applying them to pixel
// bytes before uploads. GL thread only.

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

namespace keel {
namespace glcache {

constexpr GLenum UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
constexpr GLenum UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;
// Attribute locations the cache tracks; higher ones are dropped.
constexpr GLuint kMaxCachedAttributes = 16;

struct VertexAttributePointerInfo {
    GLuint index = 0;
    GLuint vbo = 0;
    GLint size = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

// Forgets everything cached, so the next state call reaches GL. Issues no GL call.
void reset();
// How many resets there have been: users with caches of their own over the
// cache's state (the graphics device) start again when it changes.
uint32_t resetCount();
// Counts the changes to what vertex arrays read (buffer bindings, buffer
// deletions, attribute pointers and enables, resets) made through the cache:
// checks of a draw against that state know when to look at GL again.
uint32_t vertexArrayGeneration();

void activeTexture(GLenum unit);
void bindTexture(GLenum target, GLuint texture);
void bindFramebuffer(GLenum target, GLuint framebuffer);
void bindBuffer(GLenum target, GLuint buffer);
void deleteBuffers(GLsizei count, const GLuint* buffers);
void enableVertexAttribArray(GLuint location);
void disableVertexAttribArray(GLuint location);
void vertexAttribPointer(GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer);
// Bytes per vertex of the enabled attributes that read the bound array buffer.
int getBoundVertexSize();
void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
void pixelStorei(GLenum pname, GLint param);

bool getUnpackFlipY();
bool getUnpackPremultiplyAlpha();
// Flips and premultiplies one-byte-per-component pixels in place, as the
// flags ask. Pixels shorter than `length` bytes need are left untouched.
void applyUnpackFlags(GLenum format, GLsizei width, GLsizei height, size_t length, uint8_t* pixels);
void premultiplyAlpha(const uint8_t* source, uint8_t* destination, GLenum format, GLsizei width, GLsizei height);

} // namespace glcache
} // namespace keel
