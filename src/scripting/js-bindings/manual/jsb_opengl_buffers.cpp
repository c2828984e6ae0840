// `__gl` functions of buffers, render buffers and frame buffers.

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace {

using jsb_gl::ArrayData;
using jsb_gl::Check;
using Type = WebGLObject::Type;
using Buffer = jsb_gl::Object<Type::BUFFER>;
using Framebuffer = jsb_gl::Object<Type::FRAMEBUFFER>;
using Renderbuffer = jsb_gl::Object<Type::RENDERBUFFER>;
using Texture = jsb_gl::Object<Type::TEXTURE>;

// Only the two targets WebGL 1 has: a buffer left bound to one of GL ES 3's
// others (pixel unpack, say) would change what the device's uploads read.
Check bindBuffer(GLenum target, Buffer buffer) {
    // A refused target binds nothing and leaves the held objects as they were.
    if (!jsb_gl::isBufferTarget(target)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // Binds through the state cache so that its record matches GL. A null buffer gives the kind's
    // empty name: it unbinds, and the hold lets go of the previous buffer.
    keel::glcache::bindBuffer(target, buffer.name);
    jsb_gl::holdBuffer(target, buffer.name);
    return jsb_gl::ok();
}

Check bindRenderbuffer(GLenum target, Renderbuffer renderbuffer) {
    if (target != GL_RENDERBUFFER) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // Binds straight through GL rather than through the state cache, unlike buffers and frame
    // buffers.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer.name);
    jsb_gl::holdRenderbuffer(renderbuffer.name);
    return jsb_gl::ok();
}

// No frame buffer is the view's own (the kind's empty name).
Check bindFramebuffer(GLenum target, Framebuffer framebuffer) {
    if (target != GL_FRAMEBUFFER) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // Through the state cache, like buffers; the view's own frame buffer leaves no script object
    // held.
    keel::glcache::bindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    jsb_gl::holdFramebuffer(framebuffer.name);
    return jsb_gl::ok();
}

Check bufferSubData(GLenum target, GLint offset, const ArrayData& data) {
    if (!jsb_gl::isBufferTarget(target)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // The offset and length go to GL unchecked; null data passes 0 bytes and no pointer.
    glBufferSubData(target, offset, data.byteLength, data.data);
    return jsb_gl::ok();
}

Check framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                              Renderbuffer renderbuffer) {
    if (target != GL_FRAMEBUFFER) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // COLOR_ATTACHMENT0 is the only colour attachment accepted.
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
        attachment != GL_STENCIL_ATTACHMENT && attachment != GL_DEPTH_STENCIL_ATTACHMENT) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    // The view's own frame buffer takes no attachments, so the call is refused while it is bound.
    if (!jsb_gl::isScriptFramebufferBound()) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    // The combined attachment is made as two GL calls, one at the depth point and one at the
    // stencil point, both naming the same render buffer.
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, renderbufferTarget, renderbuffer.name);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, renderbufferTarget, renderbuffer.name);
    } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, renderbufferTarget, renderbuffer.name);
    }
    return jsb_gl::ok();
}

Check framebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, Texture texture, GLint level) {
    if (target != GL_FRAMEBUFFER) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
        attachment != GL_STENCIL_ATTACHMENT) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (level != 0) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    if (!jsb_gl::isScriptFramebufferBound()) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    // The texture target is passed to GL unchecked, and the level is always 0 after the check
    // above.
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, textureTarget, texture.name, 0);
    return jsb_gl::ok();
}

void renderbufferStorage(GLenum target, GLenum internalFormat, GLint width, GLint height) {
    // WebGL's DEPTH_STENCIL becomes GL ES 3's DEPTH24_STENCIL8, and other formats pass as given.
    // Because the function returns void, the binder records no error for it.
    glRenderbufferStorage(target, internalFormat == GL_DEPTH_STENCIL ? GL_DEPTH24_STENCIL8 : internalFormat, width,
                          height);
}

// One GL name from a generator, wrapped.
template <Type K, void (*Generate)(GLsizei, GLuint*)>
bool createObject(se::State& s, const jsb_gl::Site& site) {
    // Takes no arguments, generates exactly one name, and returns it wrapped in a new script
    // object.
    if (!jsb_gl::checkCount(s, site, 0)) {
        return false;
    }
    GLuint name = 0;
    Generate(1, &name);
    jsb_gl::wrapNewName(K, name, &s.rval());
    return true;
}

// A parameter query into a value that stays -1 when GL refuses: then null.
template <void (*Query)(GLenum, GLenum, GLint*)>
bool parameterQuery(se::State& s, const jsb_gl::Site& site) {
    GLenum target = 0;
    GLint pname = 0;
    if (!jsb_gl::readArgs(s, site, &target, &pname)) {
        return false;
    }
    // Room for more than one value: GL decides what a name writes.
    GLint values[4] = {-1, -1, -1, -1};
    Query(target, static_cast<GLenum>(pname), values);
    // A negative first value means GL refused the query or wrote a negative, and gives null; any
    // other value is returned as an int.
    if (values[0] < 0) {
        s.rval().setNull();
    } else {
        s.rval().setInt32(values[0]);
    }
    return true;
}

} // namespace

JSB_GL_BIND(JSB_glBindBuffer, bindBuffer)
JSB_GL_BIND(JSB_glBindRenderbuffer, bindRenderbuffer)
JSB_GL_BIND(JSB_glBindFramebuffer, bindFramebuffer)
JSB_GL_BIND(JSB_glBufferSubData, bufferSubData)
JSB_GL_BIND(JSB_glFramebufferRenderbuffer, framebufferRenderbuffer)
JSB_GL_BIND(JSB_glFramebufferTexture2D, framebufferTexture2D)
JSB_GL_BIND(JSB_glRenderbufferStorage, renderbufferStorage)
JSB_GL_BIND(JSB_glDeleteBuffer, jsb_gl::deleteObject<Type::BUFFER>)
JSB_GL_BIND(JSB_glDeleteFramebuffer, jsb_gl::deleteObject<Type::FRAMEBUFFER>)
JSB_GL_BIND(JSB_glDeleteRenderbuffer, jsb_gl::deleteObject<Type::RENDERBUFFER>)

JSB_GL_FUNCTION(JSB_glCreateBuffer) {
    return createObject<Type::BUFFER, glGenBuffers>(s, site);
}

JSB_GL_FUNCTION(JSB_glCreateFramebuffer) {
    return createObject<Type::FRAMEBUFFER, glGenFramebuffers>(s, site);
}

JSB_GL_FUNCTION(JSB_glCreateRenderbuffer) {
    return createObject<Type::RENDERBUFFER, glGenRenderbuffers>(s, site);
}

JSB_GL_FUNCTION(JSB_glGetBufferParameter) {
    return parameterQuery<glGetBufferParameteriv>(s, site);
}

JSB_GL_FUNCTION(JSB_glGetRenderbufferParameter) {
    return parameterQuery<glGetRenderbufferParameteriv>(s, site);
}

JSB_GL_FUNCTION(JSB_glBufferData) {
    if (!jsb_gl::checkCount(s, site, 3)) {
        return false;
    }
    // The second argument is a byte size when it is a number, else the data.
    GLenum target = 0;
    GLenum usage = 0;
    GLint size = 0;
    ArrayData data;
    bool converted = seval_to_uint32(s.args()[0], &target);
    // The number form allocates `size` uninitialised bytes; otherwise the argument must be a typed
    // array or ArrayBuffer.
    if (s.args()[1].isNumber()) {
        converted &= seval_to_int32(s.args()[1], &size);
    } else {
        converted &= JSB_get_arraybufferview_dataptr(s.args()[1], &data.byteLength, &data.data);
    }
    converted &= seval_to_uint32(s.args()[2], &usage);
    if (!converted) {
        jsb_gl::reportConversionFailure(site, __LINE__);
        return false;
    }
    // The conversions are checked first, so an unconvertible argument is reported as a conversion
    // failure even when the enum would also be wrong.
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    if (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    if (s.args()[1].isNumber()) {
        // For example, bufferData(ARRAY_BUFFER, 64, STATIC_DRAW) reserves 64 bytes with no data.
        glBufferData(target, size, nullptr, usage);
    } else {
        glBufferData(target, static_cast<GLsizeiptr>(data.byteLength), data.data, usage);
    }
    // Reached only after an upload; every failed check returns before this line.
    jsb_gl::noteDrawStateChanged();
    return true;
}

JSB_GL_FUNCTION(JSB_glCheckFramebufferStatus) {
    // The result is set to 0 up front, so every failure path leaves 0 for the script.
    s.rval().setUint32(0);
    GLenum target = 0;
    if (!jsb_gl::readArgs(s, site, &target)) {
        return false;
    }
    if (target != GL_FRAMEBUFFER) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    s.rval().setUint32(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    return true;
}

JSB_GL_FUNCTION(JSB_glGetFramebufferAttachmentParameter) {
    GLenum target = 0;
    GLenum attachment = 0;
    GLenum pname = 0;
    if (!jsb_gl::readArgs(s, site, &target, &attachment, &pname)) {
        return false;
    }
    if (target != GL_FRAMEBUFFER) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    // Accepts only the contiguous enum values from OBJECT_TYPE to TEXTURE_CUBE_MAP_FACE. GL ES 3's
    // colour-encoding and component-size queries fall outside this range and are INVALID_ENUM.
    if (pname < GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE || pname > GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    // Every parameter except OBJECT_NAME is returned as the int GL wrote.
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        s.rval().setInt32(value);
        return true;
    }
    // The name alone does not say which kind of object it is, so the attachment's type is read.
    // NONE, meaning nothing is attached, gives null.
    GLint objectType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    if (objectType != GL_TEXTURE && objectType != GL_RENDERBUFFER) {
        s.rval().setNull();
        return true;
    }
    se::Object* object = nullptr;
    // A name with no mapping is returned as the raw int, a mapped name without a live script
    // object gives null, and otherwise the script object itself is returned.
    switch (jsb_gl::scriptObjectOf(objectType == GL_TEXTURE ? Type::TEXTURE : Type::RENDERBUFFER,
                                   static_cast<GLuint>(value), &object)) {
    case jsb_gl::Lookup::NotMapped:
        s.rval().setInt32(value);
        break;
    case jsb_gl::Lookup::NoScriptObject:
        s.rval().setNull();
        break;
    case jsb_gl::Lookup::Found:
        s.rval().setObject(object);
        break;
    }
    return true;
}
