// `__gl` queries of the context: getError, getParameter, the extension
// list, isEnabled and the is* tests of objects.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Configuration.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"

namespace {

using jsb_gl::AnyObject;
using Type = WebGLObject::Type;
using TypedArrayType = se::Object::TypedArrayType;

// The line this message has always carried.
constexpr int kParameterCountLine = 3873;

// How getParameter answers a name.
enum class Answer {
    // Int means one value read through glGetIntegerv, answered as a signed number.
    Int,
    // Uint is read as a GLint and then taken as unsigned, so an all-ones mask answers 4294967295
    // rather than -1.
    Uint,
    Boolean,
    Float,
    // Float2 and Float4 answer Float32Arrays of 2 or 4 values.
    Float2,
    Float4,
    // These two are read as floats and answered as an Int32Array.
    Int4FromFloats,
    Int2FromFloats,
    // Booleans4 reads four GL ints and answers a plain array of booleans.
    Booleans4,
    String,
    // Buffer through Program answer the script object of the bound name, found through
    // setBoundObject.
    Buffer,
    Texture,
    Framebuffer,
    Renderbuffer,
    Program,
    // EmptyFloats always answers an empty Float32Array, whatever GL lists.
    EmptyFloats,
    // FlipY and Premultiply come from the unpack flags kept in keel::glcache, not from GL.
    FlipY,
    Premultiply,
    // False always answers false.
    False,
    // Unknown covers every unlisted name: the name is printed and the answer is null.
    Unknown
};

// Sorts a name into its Answer. answer() calls this again in the multi-size cases to choose
// between 2 and 4 elements.
Answer answerFor(GLenum pname) {
    switch (pname) {
    case GL_CULL_FACE_MODE:
    case GL_FRONT_FACE:
    case GL_DEPTH_FUNC:
    case GL_STENCIL_CLEAR_VALUE:
    case GL_STENCIL_FUNC:
    case GL_STENCIL_FAIL:
    case GL_STENCIL_PASS_DEPTH_FAIL:
    case GL_STENCIL_PASS_DEPTH_PASS:
    case GL_STENCIL_REF:
    case GL_UNPACK_ALIGNMENT:
    case GL_MAX_TEXTURE_SIZE:
    case GL_STENCIL_BITS:
    case GL_BLEND_EQUATION:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_ALPHA:
    case GL_BLEND_SRC_ALPHA:
    case GL_GENERATE_MIPMAP_HINT:
    case GL_ACTIVE_TEXTURE:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
    case GL_STENCIL_BACK_FUNC:
    case GL_STENCIL_BACK_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_PASS:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_STENCIL_BACK_REF:
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_VARYING_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS:
        return Answer::Int;
    case GL_STENCIL_VALUE_MASK:
    case GL_STENCIL_WRITEMASK:
    case GL_STENCIL_BACK_VALUE_MASK:
    case GL_STENCIL_BACK_WRITEMASK:
        return Answer::Uint;
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DEPTH_WRITEMASK:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_COVERAGE_INVERT:
        return Answer::Boolean;
    case GL_LINE_WIDTH:
    case GL_DEPTH_CLEAR_VALUE:
    case GL_POLYGON_OFFSET_UNITS:
    case GL_POLYGON_OFFSET_FACTOR:
    case GL_SAMPLE_COVERAGE_VALUE:
        return Answer::Float;
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE:
        return Answer::Float2;
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR:
        return Answer::Float4;
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX:
        return Answer::Int4FromFloats;
    case GL_MAX_VIEWPORT_DIMS:
        return Answer::Int2FromFloats;
    case GL_COLOR_WRITEMASK:
        return Answer::Booleans4;
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_VERSION:
    case GL_SHADING_LANGUAGE_VERSION:
        return Answer::String;
    case GL_ARRAY_BUFFER_BINDING:
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        return Answer::Buffer;
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP:
        return Answer::Texture;
    case GL_FRAMEBUFFER_BINDING:
        return Answer::Framebuffer;
    case GL_RENDERBUFFER_BINDING:
        return Answer::Renderbuffer;
    case GL_CURRENT_PROGRAM:
        return Answer::Program;
    case GL_COMPRESSED_TEXTURE_FORMATS:
        return Answer::EmptyFloats;
    // The WebGL-only unpack names are answered from the state cache rather than from GL.
    case keel::glcache::UNPACK_FLIP_Y_WEBGL:
        return Answer::FlipY;
    case keel::glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        return Answer::Premultiply;
    case keel::glcache::UNPACK_COLORSPACE_CONVERSION_WEBGL:
        return Answer::False;
    default:
        return Answer::Unknown;
    }
}

template <typename T>
void setTypedArray(TypedArrayType type, const T* values, size_t count, se::Value* result) {
    // count is in elements, not bytes. When the array cannot be made, the result is left as it
    // was.
    se::HandleObject array(se::Object::createTypedArray(type, values, count * sizeof(T)));
    if (!array.isEmpty()) {
        result->setObject(array.get());
    }
}

// The bound object of a name: null for none, undefined for a name `__gl`
// did not make, the object itself otherwise.
void setBoundObject(Type type, GLenum pname, se::Value* result) {
    GLint name = 0;
    glGetIntegerv(pname, &name);
    // A name below 1, meaning nothing is bound, answers null without any lookup.
    if (name < 1) {
        result->setNull();
        return;
    }
    se::Object* object = nullptr;
    switch (jsb_gl::scriptObjectOf(type, static_cast<GLuint>(name), &object)) {
    // When the name is not mapped, the result is left as it was, since answer never sets it
    // beforehand.
    case jsb_gl::Lookup::NotMapped:
        break;
    // A mapped name whose script object is gone answers null.
    case jsb_gl::Lookup::NoScriptObject:
        result->setNull();
        break;
    case jsb_gl::Lookup::Found:
        result->setObject(object);
        break;
    }
}

void answer(GLenum pname, se::Value* result) {
    // The buffers are zero-filled, so a name GL refuses answers zeros.
    GLint ints[4] = {0, 0, 0, 0};
    GLfloat floats[4] = {0, 0, 0, 0};
    GLboolean boolean = GL_FALSE;
    switch (answerFor(pname)) {
    case Answer::Int:
        glGetIntegerv(pname, ints);
        result->setInt32(ints[0]);
        break;
    case Answer::Uint:
        glGetIntegerv(pname, ints);
        result->setUint32(static_cast<GLuint>(ints[0]));
        break;
    case Answer::Boolean:
        glGetBooleanv(pname, &boolean);
        result->setBoolean(boolean != GL_FALSE);
        break;
    case Answer::Float:
        glGetFloatv(pname, floats);
        result->setFloat(floats[0]);
        break;
    case Answer::Float2:
    case Answer::Float4:
        glGetFloatv(pname, floats);
        // answerFor is asked again to tell Float2 from Float4: GL_DEPTH_RANGE gives 2 floats and
        // GL_BLEND_COLOR gives 4.
        setTypedArray(TypedArrayType::FLOAT32, floats, answerFor(pname) == Answer::Float2 ? 2 : 4, result);
        break;
    case Answer::Int4FromFloats:
    case Answer::Int2FromFloats: {
        glGetFloatv(pname, floats);
        const size_t count = answerFor(pname) == Answer::Int2FromFloats ? 2 : 4;
        for (size_t i = 0; i < count; ++i) {
            // Each float passes through se::Value's toInt32, so a viewport of 0, 0, 800, 600
            // answers an Int32Array holding those four values.
            ints[i] = static_cast<GLint>(se::Value(static_cast<double>(floats[i])).toInt32());
        }
        setTypedArray(TypedArrayType::INT32, ints, count, result);
        break;
    }
    case Answer::Booleans4: {
        glGetIntegerv(pname, ints);
        se::HandleObject array(se::Object::createArrayObject(4));
        if (!array.isEmpty()) {
            for (uint32_t i = 0; i < 4; ++i) {
                array->setArrayElement(i, se::Value(ints[i] != 0));
            }
            result->setObject(array.get());
        }
        break;
    }
    case Answer::String: {
        // A null string from GL answers null rather than "".
        const auto* text = reinterpret_cast<const char*>(glGetString(pname));
        if (text != nullptr) {
            result->setString(text);
        } else {
            result->setNull();
        }
        break;
    }
    case Answer::Buffer:
        setBoundObject(Type::BUFFER, pname, result);
        break;
    case Answer::Texture:
        setBoundObject(Type::TEXTURE, pname, result);
        break;
    case Answer::Framebuffer:
        setBoundObject(Type::FRAMEBUFFER, pname, result);
        break;
    case Answer::Renderbuffer:
        setBoundObject(Type::RENDERBUFFER, pname, result);
        break;
    case Answer::Program:
        setBoundObject(Type::PROGRAM, pname, result);
        break;
    case Answer::EmptyFloats:
        // Zero elements, with a null data pointer and a byte length of 0.
        setTypedArray<GLfloat>(TypedArrayType::FLOAT32, nullptr, 0, result);
        break;
    case Answer::FlipY:
        result->setBoolean(keel::glcache::getUnpackFlipY());
        break;
    case Answer::Premultiply:
        result->setBoolean(keel::glcache::getUnpackPremultiplyAlpha());
        break;
    case Answer::False:
        result->setBoolean(false);
        break;
    case Answer::Unknown:
        // Prints the name in hex to stdout and answers null.
        printf("glGetIntegerv: pname: 0x%x\n", pname);
        fflush(stdout);
        result->setNull();
        break;
    }
}

// Renames four GL compression extensions to their WebGL names. Any other name gets null back and
// is then listed exactly as GL spelled it.
const char* webglExtensionName(const std::string& name) {
    if (name == "GL_EXT_texture_compression_s3tc") {
        return "WEBGL_compressed_texture_s3tc";
    }
    if (name == "GL_OES_compressed_ETC1_RGB8_texture") {
        return "WEBGL_compressed_texture_etc1";
    }
    if (name == "GL_IMG_texture_compression_pvrtc") {
        return "WEBGL_compressed_texture_pvrtc";
    }
    if (name == "GL_KHR_texture_compression_astc_ldr") {
        return "WEBGL_compressed_texture_astc";
    }
    return nullptr;
}

// isBuffer and the rest: false, without asking GL, for no object, one of
// another kind or a deleted one (a deleted frame buffer's name is the
// view's own, which GL would call a frame buffer).
template <Type K, GLboolean (*Is)(GLuint)>
bool isObject(AnyObject object) {
    // Checks in order that there is an object, that it is of kind K, and that it is still named;
    // only then is GL asked.
    return object.object != nullptr && object.object->_type == K && object.object->_id != jsb_gl::emptyName(K) &&
           Is(object.object->_id) != GL_FALSE;
}

bool isEnabled(GLenum cap) {
    return glIsEnabled(cap) != GL_FALSE;
}

} // namespace

JSB_GL_BIND(JSB_glIsEnabled, isEnabled)
JSB_GL_BIND(JSB_glIsBuffer, (isObject<Type::BUFFER, glIsBuffer>))
JSB_GL_BIND(JSB_glIsFramebuffer, (isObject<Type::FRAMEBUFFER, glIsFramebuffer>))
JSB_GL_BIND(JSB_glIsProgram, (isObject<Type::PROGRAM, glIsProgram>))
JSB_GL_BIND(JSB_glIsRenderbuffer, (isObject<Type::RENDERBUFFER, glIsRenderbuffer>))
JSB_GL_BIND(JSB_glIsShader, (isObject<Type::SHADER, glIsShader>))
JSB_GL_BIND(JSB_glIsTexture, (isObject<Type::TEXTURE, glIsTexture>))

JSB_GL_FUNCTION(JSB_glGetError) {
    if (!jsb_gl::checkCount(s, site, 0)) {
        return false;
    }
    // An error recorded by the bindings is returned and cleared first. GL's own queue is read only
    // when nothing is pending, so a GL error waits until the next call.
    GLenum error = jsb_gl::pendingError;
    if (error != GL_NO_ERROR) {
        jsb_gl::pendingError = GL_NO_ERROR;
    } else {
        error = glGetError();
    }
    s.rval().setUint32(error);
    return true;
}

JSB_GL_FUNCTION(JSB_glGetParameter) {
    keel::renderer::DeviceGraphics::markStateStale();
    // Only an empty argument list is refused; extra arguments are ignored.
    if (s.args().empty()) {
        se::internal::reportError(JSB_OPENGL_SOURCE, kParameterCountLine,
                                  "Wrong argument count passed to gl.getParameter, expected: %d, get: %d", 1, 0);
        (void)site;
        return false;
    }
    // Any value gives a name: numbers and booleans their own, others 0.
    GLint pname = 0;
    // The conversion's return value is ignored. A failed conversion leaves pname at 0, which
    // answerFor sends to Unknown.
    seval_to_int32(s.args()[0], &pname);
    answer(static_cast<GLenum>(pname), &s.rval());
    return true;
}

JSB_GL_FUNCTION(JSB_glGetSupportedExtensions) {
    if (!jsb_gl::checkCount(s, site, 0)) {
        return false;
    }
    se::HandleObject names(se::Object::createArrayObject(0));
    if (names.isEmpty()) {
        return true;
    }
    uint32_t next = 0;
    auto append = [&](const std::string& name) { names->setArrayElement(next++, se::Value(name)); };
    // A null GL string is treated as "", which still yields one empty piece.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string text = extensions != nullptr ? extensions : "";
    // Every piece between separators, empty ones too.
    size_t start = 0;
    while (true) {
        // Spaces and commas both act as separators, so "A B " splits into "A", "B" and "".
        const size_t end = text.find_first_of(" ,", start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const char* renamed = webglExtensionName(piece);
        append(renamed != nullptr ? renamed : piece);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Names for features the configuration reports are appended without checking GL's list. A name
    // can therefore appear twice, for example the ASTC one.
    keel::Configuration* configuration = keel::Configuration::getInstance();
    if (configuration->supportsFloatTexture()) {
        append("OES_texture_float");
    }
    if (configuration->supportsETC2()) {
        append("WEBGL_compressed_texture_etc");
    }
    if (configuration->supportsStandardDerivatives()) {
        append("OES_standard_derivatives");
    }
    if (configuration->supportsASTC()) {
        append("WEBGL_compressed_texture_astc");
    }
    // The array is only made the result after all names are in, so a failure to create it earlier
    // leaves the result untouched.
    s.rval().setObject(names.get());
    return true;
}
