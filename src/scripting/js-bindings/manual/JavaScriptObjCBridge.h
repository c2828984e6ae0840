#pragma once

// The scripts' way to native class methods that have no binding of their
// own: `new JavaScriptObjCBridge().callStaticMethod(className, selector,
// ...args)`. Only the classes of the native class registry are reachable;
// arguments and results are converted by the method's type codes.

#include <cstdint>
#include <string>

#include "platform/linux/NativeClassRegistry.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

class JavaScriptObjCBridge {
public:
    // The record of one call.
    class CallInfo {
    public:
        CallInfo(std::string className, std::string methodName)
            : _className(std::move(className)), _methodName(std::move(methodName)) {}

        // Looks the method up, converts the script arguments (the two names
        // first, then the method's own), calls it and converts its result
        // into `ret`. False with the error code left in the record.
        bool execute(const se::ValueArray& args, se::Value& ret);

        int getErrorCode() const { return _errorCode; }
        const std::string& getClassName() const { return _className; }
        const std::string& getMethodName() const { return _methodName; }

    private:
        bool fail(int code) {
            _errorCode = code;
            return false;
        }
        bool convertArguments(const se::ValueArray& args, keel::NativeInvocation* invocation);
        bool convertResult(const keel::NativeInvocation& invocation, se::Value* ret);

        int _errorCode = 0;
        std::string _className;
        std::string _methodName;
    };

    // Error codes left in the record.
    static constexpr int kNoError = 0;
    static constexpr int kTypeNotSupported = -1;
    static constexpr int kInvalidNameOrArgumentCount = -2;
    static constexpr int kMethodNotFound = -3;
    static constexpr int kExceptionRaised = -4;
    static constexpr int kClassNotFound = -5;
};

// An object result as a script value: nil gives undefined, a number by its
// own type code, a string its text (null when it is no UTF-8), a dictionary
// undefined, anything else its description.
bool objc_to_seval(const keel::NativeObject& object, se::Value* ret);

// Registration callback: the "JavaScriptObjCBridge" class on the global object.
bool register_javascript_objc_bridge(se::Object* global);
