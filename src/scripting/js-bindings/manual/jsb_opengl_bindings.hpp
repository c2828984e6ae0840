#pragma once

// What GL's binding points hold of the objects scripts made through `__gl`:
// a buffer, texture, render buffer or frame buffer a script bound, and the
// buffer a vertex attribute reads, keep their native object (and so the GL
// object) alive after the script object is collected. The GL object goes
// when it is both collected and no longer held. Main thread only.
//
// A binding point is let go when a script binds something else there (or
// the device's own object, or nothing), when the held object is deleted,
// and at the script engine's cleanup.

#include <GLES3/gl3.h>

#include "scripting/js-bindings/manual/jsb_opengl_objects.hpp"

namespace jsb_gl {

// ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER now names this buffer.
void holdBuffer(GLenum target, GLuint name);
// After an attribute pointer was set: the buffer the attribute reads.
void holdAttributeBuffer(GLuint index);
// After a texture was bound: what TEXTURE_2D or TEXTURE_CUBE_MAP of the
// active unit names.
void holdTexture(GLenum target);
void holdRenderbuffer(GLuint name);
void holdFramebuffer(GLuint name);

// A deleted object: GL unbound it, so no binding point holds it any more.
void releaseHolds(WebGLObject* object);
// The engine's end: every binding point lets go.
void releaseAllHolds();

} // namespace jsb_gl
