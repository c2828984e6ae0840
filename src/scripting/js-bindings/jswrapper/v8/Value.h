#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/SaturatingCast.h"

namespace se {

class Object;
class HandleObject;

// A script value held by native code: undefined, null, a number (always a
// double), a boolean, an owned string, or a counted reference to an
// se::Object. With the auto-root flag an Object value also keeps its script
// object alive for as long as it holds it.
class Value {
public:
    enum class Type : uint8_t { Undefined = 0, Null = 1, Number = 2, Boolean = 3, String = 4, Object = 5 };

    static const Value Undefined;
    static const Value Null;

    Value() { _u.number = 0; }
    Value(bool v);
    Value(int32_t v);
    Value(uint32_t v);
    Value(int64_t v);
    Value(unsigned long v);
    Value(float v);
    Value(double v) {
        _u.number = v;
        _type = Type::Number;
    }
    Value(const char* v);
    Value(const std::string& v);
    Value(std::string&& v);
    Value(Object* object, bool autoRootUnroot = false);
    Value(const HandleObject& object, bool autoRootUnroot = false);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value() {
        // Only strings and objects own something.
        if (_type == Type::String || _type == Type::Object) {
            reset(Type::Undefined);
        }
    }

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    void setUndefined();
    void setNull();
    void setBoolean(bool v);
    void setInt32(int32_t v) { setNumber(static_cast<double>(v)); }
    void setUint32(uint32_t v) { setNumber(static_cast<double>(v)); }
    void setLong(int64_t v) { setNumber(static_cast<double>(v)); }
    void setUlong(uint64_t v) { setNumber(static_cast<double>(v)); }
    void setFloat(float v) { setNumber(static_cast<double>(v)); }
    void setNumber(double v) {
        // Only strings and objects have something to give up first.
        if (_type == Type::String || _type == Type::Object) {
            reset(Type::Number);
        }
        _type = Type::Number;
        _u.number = v;
    }
    void setString(const char* v);
    void setString(const std::string& v);
    void setString(std::string&& v);
    void setObject(Object* object, bool autoRootUnroot = false);
    void setObject(const HandleObject& object, bool autoRootUnroot = false);

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Undefined || _type == Type::Null; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }

    // Numeric readers accept Number and Boolean values. Integer forms
    // truncate toward zero and saturate at the type's limits; NaN gives 0.
    double toNumber() const {
        if (_type == Type::Number) {
            return _u.number;
        }
        return _type == Type::Boolean && _u.boolean ? 1.0 : 0.0;
    }
    float toFloat() const;
    int8_t toInt8() const;
    uint8_t toUint8() const;
    int16_t toInt16() const;
    uint16_t toUint16() const;
    // Inline: every bound call with an integer argument reads one.
    int32_t toInt32() const { return keel::saturatingCast<int32_t>(toNumber()); }
    uint32_t toUint32() const { return keel::saturatingCast<uint32_t>(toNumber()); }
    int64_t toLong() const { return keel::saturatingCast<int64_t>(toNumber()); }
    uint64_t toUlong() const { return keel::saturatingCast<uint64_t>(toNumber()); }
    bool toBoolean() const;
    const std::string& toString() const;
    Object* toObject() const;
    bool isAutoRooted() const { return _autoRootUnroot; }

    // The text of any value: "undefined", "null", numbers as "%.17g",
    // "true"/"false", strings as they are, objects as their script text.
    std::string toStringForce() const;

private:
    void reset(Type type);
    void releaseObject();

    union {
        double number;
        bool boolean;
        std::string* string;
        Object* object;
    } _u;
    Type _type = Type::Undefined;
    bool _autoRootUnroot = false;
};

using ValueArray = std::vector<Value>;
extern const ValueArray EmptyValueArray;

} // namespace se
