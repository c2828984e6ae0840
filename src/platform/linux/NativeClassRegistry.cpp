/*
 * Holds the native classes a script can call and the state of one call to them. NativeObject
 * factories build tagged values, each with only the fields of its kind set. A NativeInvocation is
 * sized from a method's signature and checks every scalar or object access against the declared
 * type code, keeping only the first raised reason. The registry is one process-wide map from class
 * name to selector to method; addClassMethod checks that the signature fits the selector. A
 * pointer from findClassMethod stays valid until removeClass erases that class.
 */
#include "platform/linux/NativeClassRegistry.h"

#include <algorithm>

namespace keel {

NativeObject NativeObject::fromNumber(double value, std::string typeCode) {
    NativeObject object;
    object.kind = Kind::Number;
    object.number = value;
    object.numberType = std::move(typeCode);
    return object;
}

NativeObject NativeObject::fromString(std::string text) {
    NativeObject object;
    object.kind = Kind::String;
    object.text = std::move(text);
    return object;
}

NativeObject NativeObject::dictionary() {
    NativeObject object;
    object.kind = Kind::Dictionary;
    return object;
}

NativeObject NativeObject::other(std::string description) {
    NativeObject object;
    object.kind = Kind::Other;
    object.text = std::move(description);
    return object;
}

// _arguments is built after _argumentTypes because it is declared later, so it sizes from the
// moved-in member rather than the emptied parameter; each slot starts as zero bits and a nil
// object.
NativeInvocation::NativeInvocation(std::string returnType, std::vector<std::string> argumentTypes)
    : _returnType(std::move(returnType)), _argumentTypes(std::move(argumentTypes)), _arguments(_argumentTypes.size()) {}

// The comparison is exact, so "i" and "I" differ. For example, argument<int32_t> on a slot
// declared "d" raises "the argument of type d was used as i".
bool NativeInvocation::checkType(const std::string& code, const char* wanted, const char* what) {
    if (code == wanted) {
        return true;
    }
    // A method reading its slots as another type than it declared: raised,
    // never a reinterpretation of the bits.
    raise(std::string("the ") + what + " of type " + code + " was used as " + wanted);
    return false;
}

NativeObject NativeInvocation::objectArgument(size_t index) {
    // An index past the end returns nil without raising; a mismatched type raises and also returns
    // nil.
    if (index < _arguments.size() && checkType(_argumentTypes[index], "@", "argument")) {
        return _arguments[index].object;
    }
    return NativeObject::nil();
}

void NativeInvocation::setObjectArgument(size_t index, NativeObject value) {
    // Objects go into the slot's object, never its bits; an out-of-range index is ignored without
    // raising.
    if (index < _arguments.size() && checkType(_argumentTypes[index], "@", "argument")) {
        _arguments[index].object = std::move(value);
    }
}

void NativeInvocation::raise(const std::string& reason) {
    // The first reason stands: later ones follow from it.
    if (!_raised) {
        _raised = true;
        _reason = reason;
    }
}

NativeClassRegistry& NativeClassRegistry::instance() {
    static NativeClassRegistry registry;
    return registry;
}

bool NativeClassRegistry::addClassMethod(const std::string& className, const std::string& selector,
                                         NativeMethod method) {
    // Each ':' is one argument. For example, "buyProduct:quantity:" needs two argument types and
    // "restore" needs none; an empty selector or an empty return type is also refused.
    const size_t colons = static_cast<size_t>(std::count(selector.begin(), selector.end(), ':'));
    if (className.empty() || selector.empty() || !method.body || method.returnType.empty() ||
        colons != method.argumentTypes.size()) {
        return false;
    }
    // operator[] creates the class entry on its first method; a method already under this selector
    // is overwritten in place.
    _classes[className][selector] = std::move(method);
    return true;
}

bool NativeClassRegistry::hasClass(const std::string& className) const {
    return _classes.find(className) != _classes.end();
}

const NativeMethod* NativeClassRegistry::findClassMethod(const std::string& className,
                                                         const std::string& selector) const {
    auto cls = _classes.find(className);
    if (cls == _classes.end()) {
        return nullptr;
    }
    auto method = cls->second.find(selector);
    // The match is exact: "buyProduct" does not find "buyProduct:".
    return method != cls->second.end() ? &method->second : nullptr;
}

void NativeClassRegistry::removeClass(const std::string& className) {
    // Erasing an unknown name does nothing; erasing a known one drops all its methods and any
    // pointers to them.
    _classes.erase(className);
}

} // namespace keel
