#include "scripting/js-bindings/manual/jsb_opengl_manual.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"

namespace jsb_gl {

GLenum pendingError = GL_NO_ERROR;

void reportLocation(const Site& site, int line) {
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", JSB_OPENGL_SOURCE, line, site.name);
    fflush(stderr);
}

void reportCountFailure(const Site& site, int line) {
    reportLocation(site, line);
    fputs("Invalid number of arguments", stderr);
    fflush(stderr);
}

void reportConversionFailure(const Site& site, int line) {
    reportLocation(site, line);
    fputs("Error processing arguments", stderr);
    fflush(stderr);
}

bool failCheck(const Site& site, int line, GLenum code) {
    reportLocation(site, line);
    pendingError = code;
    return false;
}

bool readArrayData(const se::Value& v, ArrayData* out) {
    return JSB_get_arraybufferview_dataptr(v, &out->byteLength, &out->data);
}

template <typename T>
bool NumberArray<T>::read(const se::Value& value) {
    if (!value.isObject()) {
        return false;
    }
    se::Object* object = value.toObject();
    if (object->isArray()) {
        uint32_t length = 0;
        if (!object->getArrayLength(&length) || length == 0 || length > kMaxArrayValues) {
            fputs("Failed to get array data", stderr);
            fflush(stderr);
            return false;
        }
        _values = static_cast<T*>(malloc(sizeof(T) * length));
        if (_values == nullptr) {
            fputs("Failed to get array data", stderr);
            fflush(stderr);
            return false;
        }
        _owned = true;
        _count = static_cast<GLsizei>(length);
        for (uint32_t i = 0; i < length; ++i) {
            // Elements that are not numbers count as 0.
            se::Value element;
            object->getArrayElement(i, &element);
            if constexpr (std::is_same_v<T, GLfloat>) {
                _values[i] = element.isNumber() || element.isBoolean() ? element.toFloat() : 0.0f;
            } else {
                _values[i] = element.isNumber() || element.isBoolean() ? element.toInt32() : 0;
            }
        }
        return true;
    }
    if (object->isTypedArray() || object->isArrayBuffer()) {
        uint8_t* data = nullptr;
        size_t byteLength = 0;
        const bool read = object->isTypedArray() ? object->getTypedArrayData(&data, &byteLength)
                                                 : object->getArrayBufferData(&data, &byteLength);
        if (!read || data == nullptr || byteLength == 0) {
            fputs("Failed to get typed array data", stderr);
            fflush(stderr);
            return false;
        }
        // The bytes as they are, whatever the element type.
        _values = reinterpret_cast<T*>(data);
        _count = static_cast<GLsizei>(std::min<size_t>(byteLength / 4, std::numeric_limits<GLsizei>::max()));
        return true;
    }
    return false;
}

template class NumberArray<GLfloat>;
template class NumberArray<GLint>;

} // namespace jsb_gl

bool JSB_get_arraybufferview_dataptr(const se::Value& value, uint32_t* byteCount, void** data) {
    if (value.isNullOrUndefined()) {
        *byteCount = 0;
        *data = nullptr;
        return true;
    }
    if (!value.isObject()) {
        return false;
    }
    se::Object* object = value.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    bool read = false;
    if (object->isTypedArray()) {
        read = object->getTypedArrayData(&bytes, &length);
    } else if (object->isArrayBuffer()) {
        read = object->getArrayBufferData(&bytes, &length);
    } else {
        fputs("JSB_get_arraybufferview_dataptr: isn't a typed array!\n", stderr);
        fflush(stderr);
        return false;
    }
    if (!read) {
        return false;
    }
    *data = bytes;
    // A longer view is read as its first 4 GiB, never as a shorter wrap-around.
    *byteCount = static_cast<uint32_t>(std::min<size_t>(length, std::numeric_limits<uint32_t>::max()));
    return true;
}

bool JSB_register_opengl(se::Object* global) {
    jsb_gl::pendingError = GL_NO_ERROR;
    jsb_gl::noteDrawStateChanged();
    // The state cache starts over at every engine start believing every
    // vertex array disabled: make GL agree, so no array a previous start
    // left enabled reads from a buffer that is gone. At the first start the
    // context may still be setting up on another thread, with none current
    // here: GL then reports no attributes, and that context comes fresh,
    // every array disabled.
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    for (GLint location = 0; location < maxAttributes; ++location) {
        glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    keel::renderer::DeviceGraphics::markStateStale();
    jsb_gl::registerObjectClasses(global);
    se::Object* gl = glObj;
    if (gl != nullptr) {
#define JSB_GL_DEFINE(scriptName, wrapperName) gl->defineFunction(#scriptName, _SE(wrapperName));
        JSB_GL_FUNCTIONS(JSB_GL_DEFINE)
#undef JSB_GL_DEFINE
    }
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        jsb_gl::shaderTableClear();
        // What only a binding still held goes now; the rest with its script object.
        jsb_gl::releaseAllHolds();
    });
    return true;
}
