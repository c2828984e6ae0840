// `__gl` functions of textures and pixels: binding, uploads (plain and
// compressed), copies, parameters, pixel storage and reading pixels back.
// Every pixel array is measured against the rectangle GL will read or write,
// rows padded to the alignment in effect.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace {

using jsb_gl::ArrayData;
using jsb_gl::Check;
using Type = WebGLObject::Type;
using Texture = jsb_gl::Object<Type::TEXTURE>;

bool isPackedType(GLenum type) {
    return type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1;
}

size_t formatComponents(GLenum format) {
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

// Bytes of one pixel of a format (ALPHA, RGB or RGBA and the luminances)
// and type; 0 for a type whose size is not known here.
size_t pixelBytes(GLenum format, GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return formatComponents(format);
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return 2;
    case GL_HALF_FLOAT:
    case 0x8D61: // GL_HALF_FLOAT_OES
        return formatComponents(format) * 2;
    case GL_FLOAT:
        return formatComponents(format) * 4;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return 4;
    default:
        return 0;
    }
}

size_t alignUp(size_t bytes, size_t alignment) {
    return (bytes + alignment - 1) / alignment * alignment;
}

// The rows of a width x height rectangle as GL walks them.
struct Rows {
    size_t bytes = 0;  // one row's pixels
    size_t stride = 0; // from one row's start to the next
    uint64_t total = 0; // what GL reads or writes in all
};

// False when the rectangle is too large to address at all.
bool measureRows(GLsizei width, GLsizei height, size_t pixelSize, size_t alignment, Rows* rows) {
    if (width <= 0 || height <= 0) {
        // GL refuses negative sizes and touches nothing for empty ones.
        return true;
    }
    rows->bytes = static_cast<size_t>(width) * pixelSize;
    rows->stride = alignUp(rows->bytes, alignment);
    const unsigned __int128 total =
        static_cast<unsigned __int128>(height - 1) * rows->stride + static_cast<unsigned __int128>(rows->bytes);
    if (total > UINT32_MAX) {
        return false;
    }
    rows->total = static_cast<uint64_t>(total);
    return true;
}

// The automatic unpack alignment: the largest of 8, 4, 2 that divides the
// row, else 1. The row is counted in the bytes it really has: packed 16-bit
// pixels are 2 bytes whatever the format.
GLint automaticAlignment(GLenum format, GLenum type, GLsizei width) {
    const int64_t row = static_cast<int64_t>(width) * static_cast<int64_t>(pixelBytes(format, type));
    return row % 8 == 0 ? 8 : row % 4 == 0 ? 4 : row % 2 == 0 ? 2 : 1;
}

void premultiplyPacked(GLenum type, uint8_t* row, GLsizei width) {
    for (GLsizei i = 0; i < width; ++i) {
        uint16_t texel = 0;
        memcpy(&texel, row + static_cast<size_t>(i) * 2, 2);
        if (type == GL_UNSIGNED_SHORT_4_4_4_4) {
            const unsigned alpha = texel & 0xF;
            auto scale = [alpha](unsigned channel) { return (channel * alpha + 7) / 15; };
            texel = static_cast<uint16_t>(scale(texel >> 12) << 12 | scale((texel >> 8) & 0xF) << 8 |
                                          scale((texel >> 4) & 0xF) << 4 | alpha);
        } else if ((texel & 1) == 0) {
            texel = 0;
        }
        memcpy(row + static_cast<size_t>(i) * 2, &texel, 2);
    }
}

// The WebGL unpack flags, in place in a copy of the script's pixels: rows
// flipped and colours premultiplied, row by row as GL will read them.
void applyUnpackFlags(GLenum format, GLenum type, GLsizei width, GLsizei height, const Rows& rows, uint8_t* pixels) {
    if (type == GL_UNSIGNED_BYTE && rows.stride == rows.bytes) {
        keel::glcache::applyUnpackFlags(format, width, height, rows.total, pixels);
        return;
    }
    if (keel::glcache::getUnpackFlipY()) {
        for (GLsizei i = 0; i < height / 2; ++i) {
            uint8_t* top = pixels + static_cast<size_t>(i) * rows.stride;
            uint8_t* bottom = pixels + static_cast<size_t>(height - 1 - i) * rows.stride;
            std::swap_ranges(top, top + rows.bytes, bottom);
        }
    }
    if (keel::glcache::getUnpackPremultiplyAlpha()) {
        for (GLsizei i = 0; i < height; ++i) {
            uint8_t* row = pixels + static_cast<size_t>(i) * rows.stride;
            if (type == GL_UNSIGNED_BYTE) {
                keel::glcache::premultiplyAlpha(row, row, format, width, 1);
            } else if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) {
                premultiplyPacked(type, row, width);
            }
        }
    }
}

// The pixels GL reads for an upload: the script's own, or a copy with the
// unpack flags applied. The script's array never changes: uploading it
// again uploads the same picture.
struct UploadPixels {
    const void* data = nullptr;
    std::unique_ptr<uint8_t[]> copy;
};

bool isUploadFormat(GLenum format) {
    return format >= GL_ALPHA && format <= GL_LUMINANCE_ALPHA;
}

bool isUploadType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || isPackedType(type);
}

// Steps shared by texImage2D and texSubImage2D once the format and type
// are known good: the size check, the flags, the alignment.
Check prepareUpload(GLenum format, GLenum type, GLsizei width, GLsizei height, const ArrayData& pixels,
                    GLuint alignmentArgument, UploadPixels* upload) {
    if (alignmentArgument != 0 && alignmentArgument != 1 && alignmentArgument != 2 && alignmentArgument != 4 &&
        alignmentArgument != 8) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    const GLint alignment =
        alignmentArgument != 0 ? static_cast<GLint>(alignmentArgument) : automaticAlignment(format, type, width);
    Rows rows;
    if (pixels.data != nullptr) {
        if (!measureRows(width, height, pixelBytes(format, type), static_cast<size_t>(alignment), &rows) ||
            rows.total > pixels.byteLength) {
            return jsb_gl::fail(GL_INVALID_OPERATION);
        }
        upload->data = pixels.data;
        if ((keel::glcache::getUnpackFlipY() || keel::glcache::getUnpackPremultiplyAlpha()) && rows.total != 0) {
            upload->copy.reset(new (std::nothrow) uint8_t[rows.total]);
            if (upload->copy == nullptr) {
                return jsb_gl::fail(GL_OUT_OF_MEMORY);
            }
            memcpy(upload->copy.get(), pixels.data, rows.total);
            applyUnpackFlags(format, type, width, height, rows, upload->copy.get());
            upload->data = upload->copy.get();
        }
    }
    keel::glcache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return jsb_gl::ok();
}

Check texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                 GLenum format, GLenum type, const ArrayData& pixels, GLuint alignment) {
    if (!isUploadFormat(format) || !isUploadType(type)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (static_cast<GLenum>(internalFormat) != format) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    UploadPixels upload;
    const Check prepared = prepareUpload(format, type, width, height, pixels, alignment, &upload);
    if (prepared.error == GL_NO_ERROR) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, upload.data);
    }
    return prepared;
}

Check texSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                    GLenum format, GLenum type, const ArrayData& pixels, GLuint alignment) {
    if (!isUploadFormat(format) || !isUploadType(type)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    UploadPixels upload;
    const Check prepared = prepareUpload(format, type, width, height, pixels, alignment, &upload);
    if (prepared.error == GL_NO_ERROR) {
        glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, upload.data);
    }
    return prepared;
}

void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                          GLint border, const ArrayData& data) {
    glCompressedTexImage2D(target, level, internalFormat, width, height, border,
                           static_cast<GLsizei>(std::min<uint32_t>(data.byteLength, INT32_MAX)), data.data);
}

// GL reads imageSize bytes: never more than the script gave.
Check compressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                              GLsizei height, GLenum format, GLsizei imageSize, const ArrayData& data) {
    if (imageSize < 0 || static_cast<uint32_t>(imageSize) > data.byteLength) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data.data);
    return jsb_gl::ok();
}

Check copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                     GLsizei height, GLint border) {
    if (!isUploadFormat(internalFormat)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
    return jsb_gl::ok();
}

bool isTextureTarget(GLenum target) {
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP;
}

bool isTextureParameter(GLenum pname) {
    return pname >= GL_TEXTURE_MAG_FILTER && pname <= GL_TEXTURE_WRAP_T;
}

Check bindTexture(GLenum target, Texture texture) {
    if (!isTextureTarget(target)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    keel::glcache::bindTexture(target, texture.name);
    jsb_gl::holdTexture(target);
    return jsb_gl::ok();
}

template <typename T, void (*Set)(GLenum, GLenum, T)>
Check texParameter(GLenum target, GLenum pname, T param) {
    if (!isTextureTarget(target) || !isTextureParameter(pname)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    Set(target, pname, param);
    return jsb_gl::ok();
}

// GL writes width x height pixels into the array: all of them must fit.
Check readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                 const ArrayData& pixels) {
    if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    const size_t pixelSize = pixelBytes(format, type);
    if (pixelSize == 0) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    if (pixels.data == nullptr) {
        return jsb_gl::fail(GL_INVALID_VALUE);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    Rows rows;
    if (!measureRows(width, height, pixelSize, static_cast<size_t>(std::max(alignment, 1)), &rows) ||
        rows.total > pixels.byteLength) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    glReadPixels(x, y, width, height, format, type, pixels.data);
    return jsb_gl::ok();
}

bool createTexture(se::State& s, const jsb_gl::Site& site) {
    if (!jsb_gl::checkCount(s, site, 0)) {
        return false;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    jsb_gl::wrapNewName(Type::TEXTURE, name, &s.rval());
    return true;
}

} // namespace

JSB_GL_BIND(JSB_glActiveTexture, keel::glcache::activeTexture)
JSB_GL_BIND(JSB_glBindTexture, bindTexture)
JSB_GL_BIND(JSB_glGenerateMipmap, glGenerateMipmap)
JSB_GL_BIND(JSB_glTexImage2D, texImage2D)
JSB_GL_BIND(JSB_glTexSubImage2D, texSubImage2D)
JSB_GL_BIND(JSB_glCompressedTexImage2D, compressedTexImage2D)
JSB_GL_BIND(JSB_glCompressedTexSubImage2D, compressedTexSubImage2D)
JSB_GL_BIND(JSB_glCopyTexImage2D, copyTexImage2D)
JSB_GL_BIND(JSB_glCopyTexSubImage2D, glCopyTexSubImage2D)
JSB_GL_BIND(JSB_glTexParameterf, (texParameter<GLfloat, glTexParameterf>))
JSB_GL_BIND(JSB_glTexParameteri, (texParameter<GLint, glTexParameteri>))
JSB_GL_BIND(JSB_glReadPixels, readPixels)
JSB_GL_BIND(JSB_glDeleteTextures, jsb_gl::deleteObject<Type::TEXTURE>)

JSB_GL_FUNCTION(JSB_glCreateTexture) {
    return createTexture(s, site);
}

JSB_GL_FUNCTION(JSB_glGetTexParameterfv) {
    keel::renderer::DeviceGraphics::markStateStale();
    // This query names itself in its messages.
    if (s.args().size() != 2) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("JSB_glGetTexParameterfv: Invalid number of arguments", stderr);
        fflush(stderr);
        return false;
    }
    GLenum target = 0;
    GLenum pname = 0;
    const bool targetConverted = seval_to_uint32(s.args()[0], &target);
    const bool converted = seval_to_uint32(s.args()[1], &pname) && targetConverted;
    if (!converted) {
        jsb_gl::reportLocation(site, __LINE__);
        fputs("JSB_glGetTexParameterfv: Error processing arguments", stderr);
        fflush(stderr);
        return false;
    }
    if (!isTextureTarget(target) || !isTextureParameter(pname)) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    GLfloat value = 0;
    glGetTexParameterfv(target, pname, &value);
    s.rval().setFloat(value);
    return true;
}

JSB_GL_FUNCTION(JSB_glPixelStorei) {
    if (!jsb_gl::checkCount(s, site, 2)) {
        return false;
    }
    if (s.args()[0].isNullOrUndefined()) {
        JSB_GL_FAIL(GL_INVALID_ENUM);
    }
    GLenum pname = 0;
    GLint param = 0;
    if (!jsb_gl::convertArgs(s, site, &pname, &param)) {
        return false;
    }
    const GLenum refused = jsb_gl::checkPixelStore(pname, param);
    if (refused != GL_NO_ERROR) {
        JSB_GL_FAIL(refused);
    }
    keel::glcache::pixelStorei(pname, param);
    return true;
}
