#pragma once

// The shape every `__gl` function shares, and the one-line binder for those
// whose native side is a function of the argument kinds:
//
//   JSB_GL_BIND(JSB_glBlendColor, glBlendColor)
//
// binds a script function of exactly as many arguments as the native
// function takes, each converted by its parameter's kind (GLenum, GLuint
// and GLbitfield: unsigned; GLint and GLsizei: signed; GLfloat; GLboolean:
// the low 8 bits; std::string: the value's text; Object<K>: a WebGL object
// of kind K or none; ArrayData: a typed array, ArrayBuffer or none;
// FloatArray and IntArray: an array of numbers or a typed array). A native
// function returning Check reports a failed check through the pending WebGL
// error; one returning bool, GLint or GLuint gives that result to the
// script.
//
// Functions of numbers only (the common, hot case: uniforms, state, draws)
// read their arguments straight from V8 without the general path's
// argument array and call state; the checks, conversions and messages are
// the same.
//
// Failures are reported in the `__gl` forms: the location line, then
// "Invalid number of arguments" or "Error processing arguments" (nothing for
// a failed check, which records the pending error instead), then the
// "Failed to invoke" line. No failure raises a script exception, and every
// call tells the graphics device that GL state moved under it.

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "renderer/gfx/DeviceGraphics.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_opengl_manual.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_objects.hpp"

// The source every `__gl` message names.
#define JSB_OPENGL_SOURCE "scripting/js-bindings/manual/jsb_opengl_manual"

namespace jsb_gl {

// The pending WebGL error: 0, or the code of the last failed check not yet
// handed out by getError.
extern GLenum pendingError;

// Where a wrapper was defined, for its messages.
struct Site {
    const char* name;
    int line;
};

// The location line alone ("jsb: ERROR: File ...: Line: ..., Function: ...").
void reportLocation(const Site& site, int line);
// The location line, then the text without a line break.
void reportCountFailure(const Site& site, int line);
void reportConversionFailure(const Site& site, int line);
// A failed check: the location line, then the code becomes the pending
// error. Always false, for `return failCheck(...)`.
bool failCheck(const Site& site, int line, GLenum code);

// What a checking native function found: GL_NO_ERROR, or the error to record.
struct Check {
    GLenum error = GL_NO_ERROR;
};
inline Check ok() {
    return {};
}
inline Check fail(GLenum error) {
    return {error};
}

// A WebGL object argument of kind K, or none (undefined or null).
template <WebGLObject::Type K>
struct Object {
    WebGLObject* object = nullptr;
    // The object's GL name, or the kind's empty name when none was given.
    GLuint name = 0;
    // An object of another kind was given.
    bool wrongKind = false;
};
// An object of any kind, for the is* queries.
struct AnyObject {
    WebGLObject* object = nullptr;
};

// A typed array's or ArrayBuffer's bytes (undefined and null: none, 0 bytes).
struct ArrayData {
    void* data = nullptr;
    uint32_t byteLength = 0;
};

// 32-bit values from a script Array (copied) or a typed array (in place).
template <typename T>
class NumberArray {
public:
    NumberArray() = default;
    ~NumberArray() {
        if (_owned) {
            free(_values);
        }
    }
    NumberArray(const NumberArray&) = delete;
    NumberArray& operator=(const NumberArray&) = delete;

    const T* values() const { return _values; }
    GLsizei count() const { return _count; }
    bool read(const se::Value& value);

private:
    T* _values = nullptr;
    GLsizei _count = 0;
    bool _owned = false;
};
using FloatArray = NumberArray<GLfloat>;
using IntArray = NumberArray<GLint>;

// Script Arrays longer than this are refused rather than copied: no GL
// function takes more values than a few thousand.
constexpr uint32_t kMaxArrayValues = 1u << 16;

template <typename T, typename Enable = void>
struct Arg;

template <>
struct Arg<GLuint> {
    static bool convert(const se::Value& v, GLuint* out) { return seval_to_uint32(v, out); }
};
template <>
struct Arg<GLint> {
    static bool convert(const se::Value& v, GLint* out) { return seval_to_int32(v, out); }
};
template <>
struct Arg<GLfloat> {
    static bool convert(const se::Value& v, GLfloat* out) { return seval_to_float(v, out); }
};
template <>
struct Arg<GLboolean> {
    static bool convert(const se::Value& v, GLboolean* out) {
        uint16_t wide = 0;
        const bool converted = seval_to_int16(v, &wide);
        *out = static_cast<GLboolean>(wide & 0xFF);
        return converted;
    }
};
// The 16 bits a GL boolean is read from, for checks that see all of them.
template <>
struct Arg<uint16_t> {
    static bool convert(const se::Value& v, uint16_t* out) { return seval_to_int16(v, out); }
};
template <>
struct Arg<std::string> {
    static bool convert(const se::Value& v, std::string* out) { return seval_to_std_string(v, out); }
};
template <WebGLObject::Type K>
struct Arg<Object<K>> {
    static bool convert(const se::Value& v, Object<K>* out) {
        out->name = emptyName(K);
        if (v.isNullOrUndefined()) {
            return true;
        }
        out->object = objectOf(v);
        if (out->object == nullptr) {
            return false;
        }
        out->wrongKind = out->object->_type != K;
        out->name = out->object->_id;
        return true;
    }
};
template <>
struct Arg<AnyObject> {
    static bool convert(const se::Value& v, AnyObject* out) {
        out->object = v.isNullOrUndefined() ? nullptr : objectOf(v);
        return v.isNullOrUndefined() || out->object != nullptr;
    }
};
bool readArrayData(const se::Value& v, ArrayData* out);
template <>
struct Arg<ArrayData> {
    static bool convert(const se::Value& v, ArrayData* out) { return readArrayData(v, out); }
};
template <typename T>
struct Arg<NumberArray<T>> {
    static bool convert(const se::Value& v, NumberArray<T>* out) { return out->read(v); }
};

// The delete functions: the GL object goes now (a frame buffer standing
// for the default one never does); the script object stays, naming nothing.
template <WebGLObject::Type K>
void deleteObject(Object<K> object) {
    if (object.object == nullptr) {
        return;
    }
    if (object.name != emptyName(K)) {
        deleteName(K, object.name);
    }
    object.object->_id = emptyName(K);
}

template <typename T>
bool isWrongKind(const T&) {
    return false;
}
template <WebGLObject::Type K>
bool isWrongKind(const Object<K>& arg) {
    return arg.wrongKind;
}

namespace detail {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};

template <typename Args, size_t... I>
bool convertAll(const se::ValueArray& values, Args& args, std::index_sequence<I...>) {
    bool converted = true;
    ((converted &= Arg<std::tuple_element_t<I, Args>>::convert(values[I], &std::get<I>(args))), ...);
    return converted;
}

template <typename Args, size_t... I>
bool anyWrongKind(const Args& args, std::index_sequence<I...>) {
    return (isWrongKind(std::get<I>(args)) || ...);
}

inline void setResult(bool value, se::Value* out) {
    out->setBoolean(value);
}
inline void setResult(GLint value, se::Value* out) {
    out->setInt32(value);
}
inline void setResult(GLuint value, se::Value* out) {
    out->setUint32(value);
}

} // namespace detail

// The count check of a hand-written function (reported when it fails).
inline bool checkCount(se::State& s, const Site& site, size_t count) {
    keel::renderer::DeviceGraphics::markStateStale();
    if (s.args().size() != count) {
        reportCountFailure(site, site.line);
        return false;
    }
    return true;
}

// The conversions of a hand-written function, after its count check: false
// (reported) when one fails or an object is of the wrong kind.
template <typename... T>
bool convertArgs(se::State& s, const Site& site, T*... out) {
    [[maybe_unused]] const se::ValueArray& values = s.args();
    [[maybe_unused]] size_t index = 0;
    bool converted = true;
    ((converted &= Arg<T>::convert(values[index++], out)), ...);
    if (!converted) {
        reportConversionFailure(site, site.line);
        return false;
    }
    if ((isWrongKind(*out) || ...)) {
        return failCheck(site, site.line, GL_INVALID_VALUE);
    }
    return true;
}

// Both, for functions that do nothing between them.
template <typename... T>
bool readArgs(se::State& s, const Site& site, T*... out) {
    return checkCount(s, site, sizeof...(T)) && convertArgs(s, site, out...);
}

template <auto Function>
bool invoke(se::State& s, const Site& site) {
    using Sig = detail::Signature<decltype(Function)>;
    using Args = typename Sig::Args;
    using Result = typename Sig::Result;
    constexpr auto indices = std::make_index_sequence<std::tuple_size_v<Args>>();
    keel::renderer::DeviceGraphics::markStateStale();
    const se::ValueArray& values = s.args();
    if (values.size() != std::tuple_size_v<Args>) {
        reportCountFailure(site, site.line);
        return false;
    }
    Args args{};
    if (!detail::convertAll(values, args, indices)) {
        reportConversionFailure(site, site.line);
        return false;
    }
    if (detail::anyWrongKind(args, indices)) {
        return failCheck(site, site.line, GL_INVALID_VALUE);
    }
    if constexpr (std::is_void_v<Result>) {
        std::apply(Function, args);
        return true;
    } else if constexpr (std::is_same_v<Result, Check>) {
        const Check check = std::apply(Function, args);
        return check.error == GL_NO_ERROR || failCheck(site, site.line, check.error);
    } else {
        detail::setResult(std::apply(Function, args), &s.rval());
        return true;
    }
}

namespace detail {

template <typename T>
constexpr bool isScalar = std::is_same_v<T, GLuint> || std::is_same_v<T, GLint> || std::is_same_v<T, GLfloat> ||
                          std::is_same_v<T, GLboolean> || std::is_same_v<T, uint16_t>;

template <typename Args, size_t... I>
constexpr bool allScalar(std::index_sequence<I...>) {
    return (isScalar<std::tuple_element_t<I, Args>> && ...);
}

// A number or boolean argument read straight from V8, then converted as
// on the general path; anything else is left undefined, which no scalar
// converter accepts.
template <typename T>
bool convertScalar(v8::Local<v8::Value> value, T* out) {
    if (value->IsNumber()) {
        return Arg<T>::convert(se::Value(value.As<v8::Number>()->Value()), out);
    }
    return Arg<T>::convert(value->IsBoolean() ? se::Value(value->IsTrue()) : se::Value(), out);
}

template <typename Args, size_t... I>
bool convertScalars(const v8::FunctionCallbackInfo<v8::Value>& info, Args& args, std::index_sequence<I...>) {
    bool converted = true;
    ((converted &= convertScalar(info[static_cast<int>(I)], &std::get<I>(args))), ...);
    return converted;
}

// The whole call for functions of numbers only, without the general
// path's argument array and call state: the same checks, conversions,
// messages and results.
template <auto Function>
void invokeScalars(const v8::FunctionCallbackInfo<v8::Value>& info, const Site& site) {
    using Sig = Signature<decltype(Function)>;
    using Args = typename Sig::Args;
    using Result = typename Sig::Result;
    constexpr auto indices = std::make_index_sequence<std::tuple_size_v<Args>>();
    ++se::bindingInvocationCount;
    keel::renderer::DeviceGraphics::markStateStale();
    bool done = false;
    if (info.Length() != static_cast<int>(std::tuple_size_v<Args>)) {
        reportCountFailure(site, site.line);
    } else if (Args args{}; !convertScalars(info, args, indices)) {
        reportConversionFailure(site, site.line);
    } else if constexpr (std::is_void_v<Result>) {
        std::apply(Function, args);
        done = true;
    } else if constexpr (std::is_same_v<Result, Check>) {
        const Check check = std::apply(Function, args);
        done = check.error == GL_NO_ERROR || failCheck(site, site.line, check.error);
    } else {
        info.GetReturnValue().Set(std::apply(Function, args));
        done = true;
    }
    if (!done) {
        se::internal::reportInvokeFailure(site.name, JSB_OPENGL_SOURCE, site.line);
    }
}

} // namespace detail

// The V8 callback of a bound function: numbers-only functions take the
// short path, the others the general one.
template <auto Function>
void dispatch(const v8::FunctionCallbackInfo<v8::Value>& info, const Site& site, se::internal::BindingFunc general) {
    using Args = typename detail::Signature<decltype(Function)>::Args;
    if constexpr (detail::allScalar<Args>(std::make_index_sequence<std::tuple_size_v<Args>>())) {
        (void)general;
        detail::invokeScalars<Function>(info, site);
    } else {
        se::internal::invokeFunction(info, general, site.name, JSB_OPENGL_SOURCE, site.line);
    }
}

} // namespace jsb_gl

#define JSB_GL_BIND(wrapperName, function)                                                                     \
    void wrapperName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                          \
        static constexpr jsb_gl::Site site{#wrapperName, __LINE__};                                            \
        jsb_gl::dispatch<&function>(v8args, site,                                                              \
                                    [](se::State& s) { return jsb_gl::invoke<&function>(s, site); });          \
    }

// A hand-written `__gl` function: `bool wrapperName(se::State& s)` whose
// body sees its Site as `site`.
#define JSB_GL_FUNCTION(wrapperName)                                                                           \
    static bool wrapperName##Body(se::State& s, const jsb_gl::Site& site);                                     \
    static bool wrapperName(se::State& s) { return wrapperName##Body(s, {#wrapperName, __LINE__}); }         \
    SE_BIND_FUNC_AT(wrapperName, JSB_OPENGL_SOURCE, __LINE__)                                                  \
    static bool wrapperName##Body(se::State& s, const jsb_gl::Site& site)

// Records a failed check at this line and ends the function.
#define JSB_GL_FAIL(code) return jsb_gl::failCheck(site, __LINE__, code)
