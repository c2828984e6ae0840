#pragma once

// Checks shared by the immediate `__gl` functions and the command buffer:
// what keeps GL from reading or writing memory a script did not give it.

#include <GLES3/gl3.h>

#include <cstdint>

namespace jsb_gl {

// Something a draw's arrays depend on changed through `__gl` (buffer data,
// a link, GL names made or freed): the next draw asks GL again. Changes
// through the GL state cache (bindings, pointers, enables, buffer deletes,
// resets) are seen without this.
void noteDrawStateChanged();

// drawArrays' own checks: a first vertex of 0 or more (else
// GL_INVALID_VALUE), a program in use, enough bytes in the bound array
// buffer for the vertex size the cache knows of, and a vertex fetch that
// reads only buffer memory (else GL_INVALID_OPERATION).
GLenum checkDrawArrays(GLint first, GLint count);

// Whether a draw of vertices 0 .. vertexCount - 1 reads only buffer memory:
// every enabled array the current program reads has a buffer, and its
// last vertex lies inside it. GL_NO_ERROR or GL_INVALID_OPERATION.
GLenum checkVertexFetch(int64_t vertexCount);
// drawArrays: the vertices first .. first + count - 1.
GLenum checkArraysFetch(GLint first, GLint count);
// drawElements: an element buffer is bound, the indices lie inside it, and
// the vertices they name are fetched from buffer memory only.
GLenum checkElementsFetch(GLint count, GLenum type, int64_t offset);
// vertexAttribPointer: the offset is one into the bound array buffer, never
// an address.
bool isArrayBufferBound();

// The buffer targets WebGL 1 has: ARRAY_BUFFER and ELEMENT_ARRAY_BUFFER.
bool isBufferTarget(GLenum target);
// Attachments change only a frame buffer a script made: with the view's
// own (or the device's) bound they are refused.
bool isScriptFramebufferBound();

// The pixel-store names scripts may set, with their values: the two WebGL
// flags, the colour-space setting, and alignments of 1, 2, 4 or 8.
// GL_NO_ERROR, GL_INVALID_ENUM or GL_INVALID_VALUE.
GLenum checkPixelStore(GLenum pname, GLint param);

} // namespace jsb_gl
