#pragma once

// What the script bridge can reach in place of a run-time class lookup: native
// classes registered here by name, each with class methods named by their
// full selector ("buyProduct:") and a type-code signature (the Objective-C
// codes: "i", "I", "s", "S", "c", "C", "q", "Q", "f", "d", "B", "@", and "v"
// for a method without result). Nothing outside this registry is reachable.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace keel {

// An object argument or result, as an Objective-C `id` would be.
struct NativeObject {
    enum class Kind { Nil, Number, String, Dictionary, Other };

    Kind kind = Kind::Nil;
    // Number: its value and its own type code ("d" for a script number).
    double number = 0.0;
    std::string numberType;
    // String: the text. Other: the object's description.
    std::string text;

    static NativeObject nil() { return NativeObject(); }
    static NativeObject fromNumber(double value, std::string typeCode);
    static NativeObject fromString(std::string text);
    static NativeObject dictionary();
    static NativeObject other(std::string description);

    bool isNil() const { return kind == Kind::Nil; }
    bool isString() const { return kind == Kind::String; }
};

// The type code of a native type, as a signature names it.
template <typename T>
const char* nativeTypeCode();

// One call of a class method: its arguments (set from the script values by
// their type codes), its result, and whether it raised.
class NativeInvocation {
public:
    NativeInvocation(std::string returnType, std::vector<std::string> argumentTypes);

    size_t argumentCount() const { return _argumentTypes.size(); }
    const std::string& argumentType(size_t index) const { return _argumentTypes[index]; }
    const std::string& returnType() const { return _returnType; }

    // A scalar or object argument; zero (or nil) for one never set. Reading
    // or writing it as a type its code does not name raises.
    template <typename T>
    T argument(size_t index);
    template <typename T>
    void setArgument(size_t index, T value);
    NativeObject objectArgument(size_t index);
    void setObjectArgument(size_t index, NativeObject value);

    template <typename T>
    void setReturnValue(T value);
    template <typename T>
    T returnValue() const;
    void setObjectReturnValue(NativeObject value) { _returnObject = std::move(value); }
    const NativeObject& objectReturnValue() const { return _returnObject; }

    // What an Objective-C method does with an exception: the call ends as a
    // failure with this reason.
    void raise(const std::string& reason);
    bool hasRaised() const { return _raised; }
    const std::string& raisedReason() const { return _reason; }

private:
    struct Slot {
        uint64_t bits = 0;
        NativeObject object;
    };
    bool checkType(const std::string& code, const char* wanted, const char* what);

    std::string _returnType;
    std::vector<std::string> _argumentTypes;
    std::vector<Slot> _arguments;
    Slot _return;
    NativeObject _returnObject;
    bool _raised = false;
    std::string _reason;
};

struct NativeMethod {
    // "v" for a method without result.
    std::string returnType = "v";
    // One code for each ':' of the selector.
    std::vector<std::string> argumentTypes;
    std::function<void(NativeInvocation&)> body;
};

class NativeClassRegistry {
public:
    static NativeClassRegistry& instance();

    // Adds (or replaces) a class method. Refused (false) for an empty name, a
    // missing body, or a selector whose ':' count is not the number of
    // argument types.
    bool addClassMethod(const std::string& className, const std::string& selector, NativeMethod method);
    bool hasClass(const std::string& className) const;
    // Null unless the class has a class method of exactly that selector.
    const NativeMethod* findClassMethod(const std::string& className, const std::string& selector) const;
    void removeClass(const std::string& className);

private:
    NativeClassRegistry() = default;

    std::map<std::string, std::map<std::string, NativeMethod>> _classes;
};

// --- inline parts ---

template <>
inline const char* nativeTypeCode<int32_t>() { return "i"; }
template <>
inline const char* nativeTypeCode<uint32_t>() { return "I"; }
template <>
inline const char* nativeTypeCode<int16_t>() { return "s"; }
template <>
inline const char* nativeTypeCode<uint16_t>() { return "S"; }
template <>
inline const char* nativeTypeCode<int8_t>() { return "c"; }
template <>
inline const char* nativeTypeCode<uint8_t>() { return "C"; }
template <>
inline const char* nativeTypeCode<int64_t>() { return "q"; }
template <>
inline const char* nativeTypeCode<uint64_t>() { return "Q"; }
template <>
inline const char* nativeTypeCode<float>() { return "f"; }
template <>
inline const char* nativeTypeCode<double>() { return "d"; }
template <>
inline const char* nativeTypeCode<bool>() { return "B"; }

template <typename T>
T NativeInvocation::argument(size_t index) {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= sizeof(uint64_t), "a scalar argument");
    T value{};
    if (index < _arguments.size() && checkType(_argumentTypes[index], nativeTypeCode<T>(), "argument")) {
        std::memcpy(&value, &_arguments[index].bits, sizeof(T));
    }
    return value;
}

template <typename T>
void NativeInvocation::setArgument(size_t index, T value) {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= sizeof(uint64_t), "a scalar argument");
    if (index < _arguments.size() && checkType(_argumentTypes[index], nativeTypeCode<T>(), "argument")) {
        _arguments[index].bits = 0;
        std::memcpy(&_arguments[index].bits, &value, sizeof(T));
    }
}

template <typename T>
void NativeInvocation::setReturnValue(T value) {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= sizeof(uint64_t), "a scalar result");
    if (checkType(_returnType, nativeTypeCode<T>(), "result")) {
        _return.bits = 0;
        std::memcpy(&_return.bits, &value, sizeof(T));
    }
}

template <typename T>
T NativeInvocation::returnValue() const {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= sizeof(uint64_t), "a scalar result");
    T value{};
    if (_returnType == nativeTypeCode<T>()) {
        std::memcpy(&value, &_return.bits, sizeof(T));
    }
    return value;
}

} // namespace keel
