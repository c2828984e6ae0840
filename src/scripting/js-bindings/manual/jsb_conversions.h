#pragma once

// Conversions between script values and native values. Script-to-native
// converters return true when the target was filled from a suitable value;
// on failure they leave the fallback their comment gives.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "base/Data.h"
#include "base/Ref.h"
#include "base/Value.h"
#include "math/Color.h"
#include "math/Mat4.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

// Numbers truncate toward zero and saturate; NaN gives 0; Booleans read as
// 0 or 1. Anything else gives 0 and false. Inline: every bound call uses them.
inline bool seval_to_int32(const se::Value& v, int32_t* ret) {
    const bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.toInt32() : 0;
    return ok;
}
inline bool seval_to_uint32(const se::Value& v, uint32_t* ret) {
    const bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.toUint32() : 0;
    return ok;
}
// The low 8 or 16 bits of the 32-bit conversion, for signed and unsigned fields.
template <typename Small>
bool seval_to_low_bits(const se::Value& v, Small* ret) {
    int32_t wide = 0;
    const bool ok = seval_to_int32(v, &wide);
    *ret = static_cast<Small>(wide);
    return ok;
}
inline bool seval_to_int8(const se::Value& v, int8_t* ret) { return seval_to_low_bits(v, ret); }
inline bool seval_to_int8(const se::Value& v, uint8_t* ret) { return seval_to_low_bits(v, ret); }
inline bool seval_to_int16(const se::Value& v, int16_t* ret) { return seval_to_low_bits(v, ret); }
inline bool seval_to_int16(const se::Value& v, uint16_t* ret) { return seval_to_low_bits(v, ret); }
// Numbers only (Booleans refused).
inline bool seval_to_long(const se::Value& v, int64_t* ret) {
    *ret = v.isNumber() ? v.toLong() : 0;
    return v.isNumber();
}
inline bool seval_to_ulong(const se::Value& v, uint64_t* ret) {
    *ret = v.isNumber() ? v.toUlong() : 0;
    return v.isNumber();
}
// Numbers that are not NaN; anything else gives 0 and false.
inline bool seval_to_double(const se::Value& v, double* ret) {
    const double number = v.toNumber();
    const bool ok = v.isNumber() && number == number;
    *ret = ok ? number : 0.0;
    return ok;
}
inline bool seval_to_float(const se::Value& v, float* ret) {
    double number = 0.0;
    const bool ok = seval_to_double(v, &number);
    *ret = static_cast<float>(number);
    return ok;
}
// Never fails: a Number is true when its 32-bit truncation is non-zero, a
// String when not empty, an Object always; Undefined and Null are false.
bool seval_to_boolean(const se::Value& v, bool* ret);
// Never fails: the value's forced text.
bool seval_to_std_string(const se::Value& v, std::string* ret);

inline bool int32_to_seval(int32_t v, se::Value* ret) {
    ret->setInt32(v);
    return true;
}
inline bool uint32_to_seval(uint32_t v, se::Value* ret) {
    ret->setUint32(v);
    return true;
}
// The low 16 bits, sign-extended.
inline bool int16_to_seval(uint16_t v, se::Value* ret) {
    ret->setInt32(static_cast<int16_t>(v));
    return true;
}
inline bool long_to_seval(int64_t v, se::Value* ret) {
    ret->setLong(v);
    return true;
}
inline bool ulong_to_seval(uint64_t v, se::Value* ret) {
    ret->setUlong(v);
    return true;
}
inline bool float_to_seval(float v, se::Value* ret) {
    ret->setFloat(v);
    return true;
}
inline bool double_to_seval(double v, se::Value* ret) {
    ret->setNumber(v);
    return true;
}
inline bool boolean_to_seval(bool v, se::Value* ret) {
    ret->setBoolean(v);
    return true;
}
bool std_string_to_seval(const std::string& v, se::Value* ret);

// Records. Objects read by name need every property as a Number; a missing
// one leaves the fallback ((0,0,0) for a vector, opaque black for a colour).
bool seval_to_Vec3(const se::Value& v, keel::Vec3* pt);
// A typed array (at most the matrix's 64 bytes are copied) or an object with
// the Numbers m00 ... m15.
bool seval_to_Mat4(const se::Value& v, keel::Mat4* mat);
bool seval_to_Color4B(const se::Value& v, keel::Color4B* color);
// Variant values: objects become maps, arrays vectors. Nesting deeper than
// kMaxValueDepth (a cycle, for example) fails the conversion.
constexpr int kMaxValueDepth = 128;
bool seval_to_klvalue(const se::Value& v, keel::Value* ret);
bool seval_to_klvaluemap(const se::Value& v, keel::ValueMap* ret);
bool seval_to_klvaluevector(const se::Value& v, keel::ValueVector* ret);
bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret);
// The bytes of a typed array, copied.
bool seval_to_Data(const se::Value& v, keel::Data* ret);

bool Vec3_to_seval(const keel::Vec3& v, se::Value* ret);
bool Vec4_to_seval(const keel::Vec4& v, se::Value* ret);
bool Size_to_seval(const keel::Size& v, se::Value* ret);
bool Rect_to_seval(const keel::Rect& v, se::Value* ret);
bool Color3F_to_seval(float r, float g, float b, se::Value* ret);
bool Mat4_to_seval(const keel::Mat4& v, se::Value* ret);
bool klvalue_to_seval(const keel::Value& v, se::Value* ret);
bool klvaluevector_to_seval(const keel::ValueVector& v, se::Value* ret);
bool klvaluemap_to_seval(const keel::ValueMap& v, se::Value* ret);
bool klvaluemapintkey_to_seval(const keel::ValueMapIntKey& v, se::Value* ret);
bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret);
// A Uint8Array copy, or Null for an empty buffer.
bool Data_to_seval(const keel::Data& v, se::Value* ret);

// Whether a script object bound to a native object may be read as a T: its
// class must be T's registered class or derive from it. Nothing is a T when
// no class is registered for T: the pointer's type could not be told.
template <typename T>
bool jsb_is_bound_as(se::Object* object) {
    se::Class* expected = JSBClassType::findStaticClass<T>();
    se::Class* actual = object->_getClass();
    return expected != nullptr && actual != nullptr && actual->isSubclassOf(expected);
}

// An Object gives its bound native pointer (true when there is one and it is
// a T); Undefined and Null give null and true; anything else null and false.
template <typename T>
bool seval_to_native_ptr(const se::Value& v, T** ret) {
    *ret = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* object = v.toObject();
    void* nativeObject = object->getPrivateData();
    if (nativeObject == nullptr) {
        return false;
    }
    if constexpr (!std::is_void_v<T>) {
        if (!jsb_is_bound_as<T>(object)) {
            return false;
        }
    }
    *ret = static_cast<T*>(nativeObject);
    return true;
}

namespace spine {
class SpineObject;
}

// Objects of the skeletal runtime belong to the runtime, never to their
// script objects: a script object made for one stays rooted (the same object
// for every conversion) until the runtime frees the native, which unbinds it.
template <typename T>
constexpr bool jsb_is_runtime_object_v = std::is_base_of_v<spine::SpineObject, std::remove_cv_t<T>>;

void jsb_report_classless_native(const char* typeName);

// The script object of a native pointer: the one already bound to it, or a
// new object of its registered class. A new object of a reference-counted
// class holds one reference on the native, which its finalizer gives back;
// one of a runtime object is rooted instead and holds nothing. A native
// without a class is refused: false, or for runtime objects null with a log
// line (no script object can stand for it).
template <typename T>
bool native_ptr_to_seval(T* nativeObject, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    if (nativeObject == nullptr) {
        ret->setNull();
        return true;
    }
    void* key = const_cast<void*>(static_cast<const void*>(nativeObject));
    auto it = se::NativePtrToObjectMap::find(key);
    // A wrapper past its collection is not handed out again: a new one is made.
    if (it != se::NativePtrToObjectMap::end() && !it->second->_isBindingCollected()) {
        ret->setObject(it->second);
        if (isReturnCachedValue != nullptr) {
            *isReturnCachedValue = true;
        }
        return true;
    }
    if (isReturnCachedValue != nullptr) {
        *isReturnCachedValue = false;
    }
    se::Class* cls = JSBClassType::findClass<T>(nativeObject);
    if (cls == nullptr) {
        if constexpr (jsb_is_runtime_object_v<T>) {
            jsb_report_classless_native(typeid(*nativeObject).name());
            ret->setNull();
            return true;
        }
        ret->setUndefined();
        return false;
    }
    // The creating reference belongs to the script object.
    se::Object* object = se::Object::createObjectWithClass(cls);
    if (object == nullptr) {
        ret->setNull();
        return false;
    }
    if constexpr (jsb_is_runtime_object_v<T>) {
        object->root();
        object->setPrivateData(key);
        ret->setObject(object);
    } else {
        ret->setObject(object, true);
        object->setPrivateData(key);
        if constexpr (std::is_base_of_v<keel::Ref, T>) {
            nativeObject->retain();
        }
    }
    return true;
}
