// Error and console reporting of the script engine: uncaught exceptions,
// promise rejections, fatal and out-of-memory errors, and the console.

#include <cstdio>
#include <string>

#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace se {

namespace {

// getCurrentStackTrace captures at most this many frames; deeper frames are left out of the text.
constexpr int kMaxStackFrames = 20;
// Indexed by ConsoleSlot. installConsole pairs each name, saved function and wrapper by the same
// index, so this table, the enum and kConsoleWrappers must keep one order.
const char* const kConsoleFunctionNames[] = {"log", "debug", "info", "warn", "error", "assert"};
enum ConsoleSlot : size_t { kLog, kDebug, kInfo, kWarn, kError, kAssert };

// Returns an empty string for an empty handle or a failed conversion. The length reported by
// Utf8Value is passed on, so embedded NUL characters survive.
std::string utf8Of(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty()) {
        return std::string();
    }
    v8::String::Utf8Value text(isolate, value);
    return *text != nullptr ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

// These give the v8::FunctionCallback entries that installConsole puts on console and on the
// global object.
SE_BIND_FUNC_AS(onConsoleLogRegistry, ScriptEngine::onConsoleLog)
SE_BIND_FUNC_AS(onConsoleDebugRegistry, ScriptEngine::onConsoleDebug)
SE_BIND_FUNC_AS(onConsoleInfoRegistry, ScriptEngine::onConsoleInfo)
SE_BIND_FUNC_AS(onConsoleWarnRegistry, ScriptEngine::onConsoleWarn)
SE_BIND_FUNC_AS(onConsoleErrorRegistry, ScriptEngine::onConsoleError)
SE_BIND_FUNC_AS(onConsoleAssertRegistry, ScriptEngine::onConsoleAssert)
SE_BIND_FUNC_AS(onGlobalLogRegistry, ScriptEngine::onGlobalLog)

const v8::FunctionCallback kConsoleWrappers[] = {onConsoleLogRegistry,   onConsoleDebugRegistry,
                                                 onConsoleInfoRegistry,  onConsoleWarnRegistry,
                                                 onConsoleErrorRegistry, onConsoleAssertRegistry};

} // namespace

// The native callback runs before the script-level one, and each receives the same three strings.
// Either callback may be unset and is then skipped.
void ScriptEngine::callExceptionCallback(const char* location, const char* message, const char* stack) {
    if (_nativeExceptionCallback) {
        _nativeExceptionCallback(location, message, stack);
    }
    if (_jsExceptionCallback) {
        _jsExceptionCallback(location, message, stack);
    }
}

std::string ScriptEngine::formatStackTrace(v8::Local<v8::StackTrace> stack) {
    std::string text;
    if (stack.IsEmpty()) {
        return text;
    }
    // Takes the isolate the caller is currently in rather than the engine's, so the caller must be
    // inside an entered isolate.
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    const int frameCount = stack->GetFrameCount();
    for (int i = 0; i < frameCount; ++i) {
        v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, static_cast<uint32_t>(i));
        std::string functionName = utf8Of(isolate, frame->GetFunctionName());
        std::string scriptName = utf8Of(isolate, frame->GetScriptName());
        text += "[" + std::to_string(i) + "]" + (functionName.empty() ? "anonymous" : functionName) + "@" +
                (scriptName.empty() ? "(no filename)" : scriptName) + ":" + std::to_string(frame->GetLineNumber());
        if (i + 1 < frameCount) {
            text += "\n";
        }
    }
    return text;
}

// Gives an empty string before the engine is valid. The handle scope frees the stack-trace handles
// on return, and only the formatted std::string outlives them.
std::string ScriptEngine::getCurrentStackTrace() {
    if (!_isValid) {
        return std::string();
    }
    v8::HandleScope handleScope(_isolate);
    return formatStackTrace(v8::StackTrace::CurrentStackTrace(_isolate, kMaxStackFrames, v8::StackTrace::kOverview));
}

// Prints the message, then calls the exception callbacks, then the script's __errorHandler if it
// is defined. The handler's arguments are resource name, line offset, message value and stack
// text.
void ScriptEngine::onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> /*data*/) {
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = message->GetIsolate();
    v8::HandleScope handleScope(isolate);

    Value text;
    jsToSeValue(isolate, message->Get(), &text);
    const v8::ScriptOrigin origin = message->GetScriptOrigin();
    Value resourceName;
    jsToSeValue(isolate, origin.ResourceName(), &resourceName);
    // The offsets come from the script origin, that is, where the script starts in its resource.
    // They are not the error's own position.
    const Value lineOffset(static_cast<int32_t>(origin.LineOffset()));
    const Value columnOffset(static_cast<int32_t>(origin.ColumnOffset()));

    std::string location =
        resourceName.toStringForce() + ":" + lineOffset.toStringForce() + ":" + columnOffset.toStringForce();
    const std::string messageText = text.toStringForce();
    std::string error = messageText + ", location: " + location;
    const std::string stack = formatStackTrace(message->GetStackTrace());
    if (!stack.empty()) {
        if (lineOffset.toInt32() == 0) {
            location = "(see stack)";
        }
        error += "\nSTACK:\n" + stack;
    }
    fprintf(stderr, "ERROR: %s\n", error.c_str());
    fflush(stderr);

    // The callbacks run on every message, even when the guard below then skips __errorHandler.
    engine->callExceptionCallback(location.c_str(), messageText.c_str(), stack.c_str());

    // An error raised while __errorHandler is itself running reaches this point with the flag set.
    // It is only printed, which keeps the handler from being re-entered.
    if (engine->_isErrorHandleWorking) {
        fprintf(stderr, "ERROR: __errorHandler has exception\n");
        fflush(stderr);
        return;
    }
    engine->_isErrorHandleWorking = true;
    Value errorHandler;
    if (engine->_globalObj != nullptr && engine->_globalObj->getProperty("__errorHandler", &errorHandler) &&
        errorHandler.isObject() && errorHandler.toObject()->isFunction()) {
        ValueArray args;
        args.push_back(resourceName);
        args.push_back(lineOffset);
        args.push_back(text);
        args.emplace_back(stack);
        errorHandler.toObject()->call(args, engine->_globalObj);
    }
    engine->_isErrorHandleWorking = false;
}

// Fatal errors have no stack to give, so the callbacks receive a fixed placeholder for it.
void ScriptEngine::onFatalErrorCallback(const char* location, const char* message) {
    std::string line = std::string("[FATAL ERROR] location: ") + location + ", message: " + message;
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    getInstance()->callExceptionCallback(location, message, "(no stack information)");
}

// The text stating whether the heap ran out is passed to the callbacks as the message.
void ScriptEngine::onOOMErrorCallback(const char* location, bool isHeapOutOfMemory) {
    std::string detail = std::string("is heap out of memory: ") + (isHeapOutOfMemory ? "true" : "false");
    std::string line = std::string("[OOM ERROR] location: ") + location + ", " + detail;
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    getInstance()->callExceptionCallback(location, detail.c_str(), "(no stack information)");
}

void ScriptEngine::onPromiseRejectCallback(v8::PromiseRejectMessage message) {
    static const char* const kEventNames[] = {"unhandledRejectedPromise", "handlerAddedAfterPromiseRejected",
                                              "rejectAfterPromiseResolved", "resolveAfterPromiseResolved"};
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = engine->_isolate;
    v8::HandleScope handleScope(isolate);
    const int event = static_cast<int>(message.GetEvent());
    // Event values 0 to 3 index kEventNames, and any other value gets the bracketed fallback name.
    const char* eventName = event >= 0 && event < 4 ? kEventNames[event] : "[invalidatePromiseEvent]";

    std::string text;
    v8::Local<v8::Value> value = message.GetValue();
    if (!value.IsEmpty()) {
        // A rejection value whose conversion throws reports as empty text.
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::String> valueText;
        if (value->ToString(isolate->GetCurrentContext()).ToLocal(&valueText)) {
            text += utf8Of(isolate, valueText);
        }
        text += "\n";
    }
    // The stack is captured when this callback runs, not taken from the rejection value. It is
    // empty before the engine is valid, and the location passed on is always "".
    text += "stacktrace: \n" + engine->getCurrentStackTrace() + "\n";
    engine->callExceptionCallback("", eventName, text.c_str());
}

// Requires _globalObj. Each original console method is saved before its wrapper replaces it, so
// forwardConsoleCall can still reach it. Without an object-valued console, only the global log is
// defined.
void ScriptEngine::installConsole() {
    Value console;
    if (_globalObj->getProperty("console", &console) && console.isObject()) {
        for (size_t slot = 0; slot < kConsoleFunctionCount; ++slot) {
            console.toObject()->getProperty(kConsoleFunctionNames[slot], &_savedConsoleFunctions[slot]);
            console.toObject()->defineFunction(kConsoleFunctionNames[slot], kConsoleWrappers[slot]);
        }
    }
    _globalObj->defineFunction("log", onGlobalLogRegistry);
}

// Prints the arguments from firstIndex on. With exactly one such argument it is printed as it is.
// With none, or with fewer than two arguments in total, nothing is printed. Otherwise each later
// argument replaces the first %d, %f or %s in the text so far, or is appended after a space.
// Example: ("n=%d", 5, "x") prints "n=5 x".
void ScriptEngine::printConsoleArgs(State& s, const char* prefix, size_t firstIndex) {
    const ValueArray& args = s.args();
    const size_t count = args.size();
    std::string text;
    if (count >= firstIndex + 1 && count - firstIndex == 1) {
        text = args[firstIndex].toStringForce();
    } else if (count < 2 || firstIndex >= count) {
        return;
    } else {
        text = args[firstIndex].toStringForce();
        for (size_t i = firstIndex + 1; i < count; ++i) {
            const std::string argText = args[i].toStringForce();
            const size_t percent = text.find('%');
            if (percent != std::string::npos && percent + 1 < text.size() &&
                (text[percent + 1] == 'd' || text[percent + 1] == 'f' || text[percent + 1] == 's')) {
                text.replace(percent, 2, argText);
            } else {
                text += " " + argText;
            }
        }
    }
    printf("JS: %s%s\n", prefix, text.c_str());
    fflush(stdout);
}

// Assert leaves its condition out of the printed text. The saved original still receives every
// argument, with a null receiver.
bool ScriptEngine::forwardConsoleCall(State& s, size_t slot, const char* prefix) {
    printConsoleArgs(s, prefix, slot == kAssert ? 1 : 0);
    const Value& saved = getInstance()->_savedConsoleFunctions[slot];
    if (saved.isObject() && saved.toObject()->isFunction()) {
        saved.toObject()->call(s.args(), nullptr);
    }
    return true;
}

bool ScriptEngine::onConsoleLog(State& s) {
    return forwardConsoleCall(s, kLog, "");
}

bool ScriptEngine::onConsoleDebug(State& s) {
    return forwardConsoleCall(s, kDebug, "[DEBUG]: ");
}

bool ScriptEngine::onConsoleInfo(State& s) {
    return forwardConsoleCall(s, kInfo, "[INFO]: ");
}

bool ScriptEngine::onConsoleWarn(State& s) {
    return forwardConsoleCall(s, kWarn, "[WARN]: ");
}

bool ScriptEngine::onConsoleError(State& s) {
    return forwardConsoleCall(s, kError, "[ERROR]: ");
}

// Only a Boolean false first argument triggers output. Falsy values such as 0 or undefined print
// nothing and do not reach the saved console.assert.
bool ScriptEngine::onConsoleAssert(State& s) {
    const ValueArray& args = s.args();
    if (!args.empty() && args[0].isBoolean() && !args[0].toBoolean()) {
        forwardConsoleCall(s, kAssert, "[ASSERT]: ");
    }
    return true;
}

// Prints only a string first argument; every other argument is ignored.
bool ScriptEngine::onGlobalLog(State& s) {
    const ValueArray& args = s.args();
    if (!args.empty() && args[0].isString()) {
        printf("JS: %s\n", args[0].toString().c_str());
        fflush(stdout);
    }
    return true;
}

} // namespace se
