/*
 * Exposes a script class whose static callStaticMethod(className, methodName, ...args) calls a
 * method found in keel::NativeClassRegistry. CallInfo::execute checks the names, finds the method,
 * matches the argument count, and converts each script argument by the method's one-character type
 * codes. It then runs the body while catching C++ exceptions and converts the result with
 * scalarResult or objc_to_seval. Failures are recorded through fail with a code that
 * callStaticMethod reads back for its report.
 */
#include "scripting/js-bindings/manual/JavaScriptObjCBridge.h"

#include <exception>
#include <new>

#include "base/Log.h"
#include "base/StringUtils.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/JavaScriptObjCBridge";

// Set only after a successful install in register_javascript_objc_bridge; it is passed to the
// constructor binding.
se::Class* s_bridgeClass = nullptr;

// Valid UTF-8 is judged by whether conversion to UTF-32 succeeds; the converted text is discarded.
bool isUtf8(const std::string& text) {
    std::u32string ignored;
    return keel::StringUtils::UTF8ToUTF32(text, ignored);
}

// A script number into a parameter of a one-character numeric code, or to an
// object parameter as a number object; false for any other code.
bool setNumberArgument(const se::Value& value, const std::string& code, size_t index,
                       keel::NativeInvocation* invocation) {
    // Codes longer than one character never take a number, and neither does 'B'.
    if (code.size() != 1) {
        return false;
    }
    switch (code[0]) {
    case 'i':
        invocation->setArgument<int32_t>(index, value.toInt32());
        return true;
    case 'I':
        invocation->setArgument<uint32_t>(index, value.toUint32());
        return true;
    case 's':
        invocation->setArgument<int16_t>(index, value.toInt16());
        return true;
    case 'S':
        invocation->setArgument<uint16_t>(index, value.toUint16());
        return true;
    case 'c':
        invocation->setArgument<int8_t>(index, value.toInt8());
        return true;
    case 'C':
        invocation->setArgument<uint8_t>(index, value.toUint8());
        return true;
    case 'q':
        invocation->setArgument<int64_t>(index, value.toLong());
        return true;
    case 'Q':
        invocation->setArgument<uint64_t>(index, value.toUlong());
        return true;
    case 'f':
        invocation->setArgument<float>(index, value.toFloat());
        return true;
    case 'd':
        invocation->setArgument<double>(index, value.toNumber());
        return true;
    // The number is boxed with type code "d", so an object parameter receives it as a double
    // whatever its value.
    case '@':
        invocation->setObjectArgument(index, keel::NativeObject::fromNumber(value.toNumber(), "d"));
        return true;
    default:
        return false;
    }
}

// A scalar result by its one-character code; false for any other code.
bool scalarResult(const keel::NativeInvocation& invocation, char code, se::Value* ret) {
    // Every numeric result becomes a double in the Value, and 64-bit results lose precision above
    // 2^53: 2^53+1 reads back as 2^53.
    switch (code) {
    case 'B':
        ret->setBoolean(invocation.returnValue<bool>());
        return true;
    case 'i':
        ret->setInt32(invocation.returnValue<int32_t>());
        return true;
    case 'I':
        ret->setUint32(invocation.returnValue<uint32_t>());
        return true;
    case 's':
        ret->setInt32(invocation.returnValue<int16_t>());
        return true;
    case 'S':
        ret->setUint32(invocation.returnValue<uint16_t>());
        return true;
    case 'c':
        ret->setInt32(invocation.returnValue<int8_t>());
        return true;
    case 'C':
        ret->setUint32(invocation.returnValue<uint8_t>());
        return true;
    case 'q':
        ret->setLong(invocation.returnValue<int64_t>());
        return true;
    case 'Q':
        ret->setUlong(invocation.returnValue<uint64_t>());
        return true;
    case 'f':
        ret->setFloat(invocation.returnValue<float>());
        return true;
    case 'd':
        ret->setNumber(invocation.returnValue<double>());
        return true;
    default:
        return false;
    }
}

bool JavaScriptObjCBridge_constructor(se::State& s) {
    // Arguments are ignored: the bridge holds no state.
    s.thisObject()->setPrivateData(new (std::nothrow) JavaScriptObjCBridge());
    return true;
}

bool JavaScriptObjCBridge_finalize(se::State& s) {
    // The native pointer is the one stored by the constructor through setPrivateData.
    delete static_cast<JavaScriptObjCBridge*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZE_FUNC(JavaScriptObjCBridge_finalize)
SE_BIND_CTOR(JavaScriptObjCBridge_constructor, s_bridgeClass, JavaScriptObjCBridge_finalize)

bool JavaScriptObjCBridge_callStaticMethod(se::State& s) {
    const se::ValueArray& args = s.args();
    // Fails before converting any name unless both names are present.
    if (args.size() < 2) {
        se::internal::reportError(kSource, 424, "wrong number of arguments: %d, was expecting >=2",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::string className;
    std::string methodName;
    seval_to_std_string(args[0], &className);
    seval_to_std_string(args[1], &methodName);
    JavaScriptObjCBridge::CallInfo call(className, methodName);
    if (!call.execute(args, s.rval())) {
        // A failure after partial conversion must not return a half-set result, so the result is
        // reset to undefined.
        s.rval().setUndefined();
        se::internal::reportError(kSource, 418, "call (%s.%s) failed, result code: %d", className.c_str(),
                                  methodName.c_str(), call.getErrorCode());
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(JavaScriptObjCBridge_callStaticMethod, kSource, 427)

} // namespace

bool JavaScriptObjCBridge::CallInfo::execute(const se::ValueArray& args, se::Value& ret) {
    // Invalid UTF-8 in either name is rejected before the registry is consulted.
    if (!isUtf8(_className) || !isUtf8(_methodName)) {
        return fail(kInvalidNameOrArgumentCount);
    }
    keel::NativeClassRegistry& registry = keel::NativeClassRegistry::instance();
    if (!registry.hasClass(_className)) {
        return fail(kClassNotFound);
    }
    // With the class found, an empty method name fails without a lookup.
    if (_methodName.empty()) {
        return fail(kMethodNotFound);
    }
    const keel::NativeMethod* method = registry.findClassMethod(_className, _methodName);
    if (method == nullptr) {
        keel::log("%s.%s method isn't found!", _className.c_str(), _methodName.c_str());
        return fail(kMethodNotFound);
    }
    // The receiver and the selector count as the method's first two arguments,
    // as the two names do among the script's.
    if (method->argumentTypes.size() + 2 != args.size()) {
        // Example: a method with three parameter types needs exactly five script arguments, so
        // four or six fail here.
        return fail(kInvalidNameOrArgumentCount);
    }
    keel::NativeInvocation invocation(method->returnType, method->argumentTypes);
    // convertArguments has already recorded its own failure code.
    if (!convertArguments(args, &invocation)) {
        return false;
    }
    // Native methods report failure by raising; anything thrown past that is
    // caught here as well, so it never reaches the script engine.
    try {
        method->body(invocation);
    } catch (const std::exception& exception) {
        invocation.raise(exception.what());
    } catch (...) {
        invocation.raise("unknown exception");
    }
    // Raises from the body and from the catch handlers above both arrive here.
    if (invocation.hasRaised()) {
        keel::log("EXCEPTION THROW: %s", invocation.raisedReason().c_str());
        return fail(kExceptionRaised);
    }
    return convertResult(invocation, &ret);
}

bool JavaScriptObjCBridge::CallInfo::convertArguments(const se::ValueArray& args,
                                                      keel::NativeInvocation* invocation) {
    // Script argument i fills native parameter i-2, skipping the two names.
    for (size_t i = 2; i < args.size(); ++i) {
        const size_t index = i - 2;
        const std::string& code = invocation->argumentType(index);
        const se::Value& value = args[i];
        bool converted = true;
        switch (value.getType()) {
        case se::Value::Type::Undefined:
        case se::Value::Type::Null:
            // Left zero, or nil.
            break;
        case se::Value::Type::Number:
            // A number given to a 'B' parameter fails, so a flag must come from a script boolean.
            converted = setNumberArgument(value, code, index, invocation);
            break;
        case se::Value::Type::Boolean:
            converted = code == "B";
            if (converted) {
                invocation->setArgument<bool>(index, value.toBoolean());
            }
            break;
        case se::Value::Type::String:
            // Text goes only to an object parameter: for a number or a flag it
            // would be the bits of a pointer.
            converted = code == "@";
            if (converted) {
                invocation->setObjectArgument(index, keel::NativeObject::fromString(value.toString()));
            }
            break;
        // Any script object, arrays included, fails the whole call.
        case se::Value::Type::Object:
            keel::log("Unsupported argument type, se::Value::Type: %d", static_cast<int>(value.getType()));
            return fail(kTypeNotSupported);
        }
        // Conversion stops at the first failing argument, and parameters set before it stay set.
        if (!converted) {
            keel::log("Unsupported argument type: %s", code.c_str());
            return fail(kTypeNotSupported);
        }
    }
    return true;
}

bool JavaScriptObjCBridge::CallInfo::convertResult(const keel::NativeInvocation& invocation, se::Value* ret) {
    const std::string& code = invocation.returnType();
    // A void method leaves ret as it was.
    if (code == "v") {
        return true;
    }
    // objc_to_seval returns true in every case, so an object result never fails the call.
    if (code == "@") {
        return objc_to_seval(invocation.objectReturnValue(), ret);
    }
    if (code.size() != 1 || !scalarResult(invocation, code[0], ret)) {
        keel::log("not support return type = %s", code.c_str());
        return fail(kTypeNotSupported);
    }
    return true;
}

// Starts from undefined. Nil and dictionaries stay undefined, and numbers become booleans for "B"
// or numbers for the listed codes. Strings that are not valid UTF-8 become null, while Other text
// is used unchecked.
bool objc_to_seval(const keel::NativeObject& object, se::Value* ret) {
    ret->setUndefined();
    switch (object.kind) {
    case keel::NativeObject::Kind::Nil:
    case keel::NativeObject::Kind::Dictionary:
        break;
    case keel::NativeObject::Kind::Number: {
        const std::string& type = object.numberType;
        if (type == "B") {
            ret->setBoolean(object.number != 0.0);
        } else if (type.size() == 1 && std::string("iqsIQSfdcC").find(type[0]) != std::string::npos) {
            ret->setNumber(object.number);
        }
        break;
    }
    case keel::NativeObject::Kind::String:
        if (isUtf8(object.text)) {
            ret->setString(object.text);
        } else {
            ret->setNull();
        }
        break;
    case keel::NativeObject::Kind::Other:
        ret->setString(object.text);
        break;
    }
    return true;
}

// Returns true even when the class cannot be created, leaving s_bridgeClass null.
bool register_javascript_objc_bridge(se::Object* global) {
    se::Class* cls = se::Class::create("JavaScriptObjCBridge", global, nullptr, _SE(JavaScriptObjCBridge_constructor));
    if (cls == nullptr) {
        return true;
    }
    cls->defineFinalizeFunction(_SE(JavaScriptObjCBridge_finalize));
    cls->defineFunction("callStaticMethod", _SE(JavaScriptObjCBridge_callStaticMethod));
    cls->install();
    s_bridgeClass = cls;
    return true;
}
