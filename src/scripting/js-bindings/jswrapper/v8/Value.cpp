/*
 * Implements se::Value as a tagged union in which String owns a heap std::string and Object holds
 * a counted reference, plus a root when the flag is set. Setters go through reset, which frees the
 * old payload only when the type changes, so storing a string over a string reuses its buffer. A
 * copied object value takes its own reference and root, while a move transfers them and leaves the
 * source undefined. toStringForce turns any type into text for logging and error reports.
 */
#include "scripting/js-bindings/jswrapper/v8/Value.h"

#include <cstdio>

#include "scripting/js-bindings/jswrapper/v8/HandleObject.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

const Value Value::Undefined;
const Value Value::Null = [] {
    Value v;
    v.setNull();
    return v;
}();
const ValueArray EmptyValueArray;

namespace {

// toString returns a reference to this for values that are not strings, so the reference stays
// valid after the call.
const std::string kEmptyString;

} // namespace

// Each converting constructor delegates to Value() first, so _u and _type are initialised before
// the setter's reset reads them.
Value::Value(bool v) : Value() {
    setBoolean(v);
}
Value::Value(int32_t v) : Value() {
    setInt32(v);
}
Value::Value(uint32_t v) : Value() {
    setUint32(v);
}
Value::Value(int64_t v) : Value() {
    setLong(v);
}
Value::Value(unsigned long v) : Value() {
    setUlong(v);
}
Value::Value(float v) : Value() {
    setFloat(v);
}
Value::Value(const char* v) : Value() {
    setString(v);
}
Value::Value(const std::string& v) : Value() {
    setString(v);
}
Value::Value(std::string&& v) : Value() {
    setString(std::move(v));
}
Value::Value(Object* object, bool autoRootUnroot) : Value() {
    setObject(object, autoRootUnroot);
}
Value::Value(const HandleObject& object, bool autoRootUnroot) : Value() {
    setObject(object.get(), autoRootUnroot);
}
// Assigning into a freshly undefined value means reset has nothing to free.
Value::Value(const Value& other) : Value() {
    *this = other;
}
Value::Value(Value&& other) noexcept : Value() {
    *this = std::move(other);
}

// Undoes what setObject took, the root first if it was taken and then the reference. _u.object is
// not cleared here; callers overwrite it or zero it.
void Value::releaseObject() {
    if (_u.object != nullptr) {
        if (_autoRootUnroot) {
            _u.object->unroot();
        }
        _u.object->decRef();
    }
    _autoRootUnroot = false;
}

// With the same type, nothing is freed and the payload is kept for the caller to overwrite. On a
// change, the old string is deleted or the object released, the union is zeroed, and a String gets
// a new empty string.
void Value::reset(Type type) {
    if (_type == type) {
        return;
    }
    if (_type == Type::Object) {
        releaseObject();
    } else if (_type == Type::String) {
        delete _u.string;
    }
    _u.number = 0;
    if (type == Type::String) {
        _u.string = new std::string();
    }
    _type = type;
}

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    if (other._type == Type::Object) {
        // Its own reference and, with the flag, its own root.
        setObject(other._u.object, other._autoRootUnroot);
        return *this;
    }
    // reset keeps an existing string buffer, and the text is then copied into it.
    reset(other._type);
    if (other._type == Type::String) {
        *_u.string = *other._u.string;
    } else {
        _u = other._u;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    reset(other._type);
    if (other._type == Type::String) {
        *_u.string = std::move(*other._u.string);
    } else if (other._type == Type::Object) {
        // reset(Object) on a value that already holds an object keeps that object, so it is
        // released here before being taken over.
        releaseObject();
        // The object, its reference and its root now belong to this value.
        _u.object = other._u.object;
        _autoRootUnroot = other._autoRootUnroot;
        other._u.object = nullptr;
        other._autoRootUnroot = false;
    } else {
        _u = other._u;
    }
    // Leaves the source undefined. Its moved-from string is deleted, and its nulled object pointer
    // releases nothing.
    other.reset(Type::Undefined);
    return *this;
}

void Value::setUndefined() {
    reset(Type::Undefined);
}

void Value::setNull() {
    reset(Type::Null);
}

void Value::setBoolean(bool v) {
    reset(Type::Boolean);
    _u.boolean = v;
}

// A null pointer becomes Null, not an empty string.
void Value::setString(const char* v) {
    if (v == nullptr) {
        reset(Type::Null);
        return;
    }
    reset(Type::String);
    *_u.string = v;
}

void Value::setString(const std::string& v) {
    reset(Type::String);
    *_u.string = v;
}

void Value::setString(std::string&& v) {
    reset(Type::String);
    *_u.string = std::move(v);
}

void Value::setObject(Object* object, bool autoRootUnroot) {
    if (object == nullptr) {
        reset(Type::Null);
        return;
    }
    // When the value already holds an object, the old pointer is kept so it can be compared and
    // released below.
    if (_type != Type::Object) {
        reset(Type::Object);
    }
    if (_u.object == object) {
        // Same object: only the root it holds follows the flag.
        if (autoRootUnroot && !_autoRootUnroot) {
            object->root();
        } else if (!autoRootUnroot && _autoRootUnroot) {
            object->unroot();
        }
        _autoRootUnroot = autoRootUnroot;
        return;
    }
    // Take the new object before letting go of the old one: the old may be
    // the only holder of the new.
    object->incRef();
    if (autoRootUnroot) {
        object->root();
    }
    releaseObject();
    _u.object = object;
    _autoRootUnroot = autoRootUnroot;
}

void Value::setObject(const HandleObject& object, bool autoRootUnroot) {
    setObject(object.get(), autoRootUnroot);
}

// toFloat and the narrow integer readers below cast the double or the saturated int32, so
// out-of-range values keep only their low bits: 300 becomes 44 as uint8_t.
float Value::toFloat() const {
    return static_cast<float>(toNumber());
}

int8_t Value::toInt8() const {
    return static_cast<int8_t>(toInt32());
}

uint8_t Value::toUint8() const {
    return static_cast<uint8_t>(toInt32());
}

int16_t Value::toInt16() const {
    return static_cast<int16_t>(toInt32());
}

uint16_t Value::toUint16() const {
    return static_cast<uint16_t>(toInt32());
}

// Only a Boolean true gives true. A nonzero number gives false.
bool Value::toBoolean() const {
    return _type == Type::Boolean && _u.boolean;
}

const std::string& Value::toString() const {
    return _type == Type::String ? *_u.string : kEmptyString;
}

Object* Value::toObject() const {
    return _type == Type::Object ? _u.object : nullptr;
}

std::string Value::toStringForce() const {
    switch (_type) {
    case Type::Undefined:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Number: {
        char buffer[50];
        // "%.17g" prints enough digits to round-trip a double, so 0.1 prints as
        // "0.10000000000000001" and 3 prints as "3".
        snprintf(buffer, sizeof(buffer), "%.17g", _u.number);
        return buffer;
    }
    case Type::Boolean:
        return _u.boolean ? "true" : "false";
    case Type::String:
        return *_u.string;
    case Type::Object:
        return _u.object->toString();
    }
    return std::string();
}

} // namespace se
