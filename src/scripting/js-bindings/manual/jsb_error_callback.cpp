#include "scripting/js-bindings/manual/jsb_error_callback.h"

#include <cstdint>

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// The installed handler: retained and rooted until it is replaced or the
// engine cleans up, so the engine's callback never reaches a freed object.
se::Object* s_handler = nullptr;
uint32_t s_handlerGeneration = 0;
// Set while the handler runs: an error it throws is not handed back to it.
bool s_handlerRunning = false;

void releaseHandler() {
    if (s_handler != nullptr) {
        s_handler->unroot();
        s_handler->decRef();
        s_handler = nullptr;
    }
}

void dropHandler() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (engine != nullptr) {
        engine->setJSExceptionCallback(nullptr);
    }
    releaseHandler();
}

void callHandler(const char* location, const char* message, const char* stack) {
    se::Object* handler = s_handler;
    if (handler == nullptr || s_handlerRunning ||
        s_handlerGeneration != se::ScriptEngine::getInstance()->getGeneration()) {
        return;
    }
    s_handlerRunning = true;
    handler->incRef(); // the handler may install another one while it runs
    se::ValueArray args;
    for (const char* text : {location, message, stack}) {
        args.push_back(text != nullptr ? se::Value(text) : se::Value::Null);
    }
    handler->call(args, nullptr);
    handler->decRef();
    s_handlerRunning = false;
}

bool js_se_setExceptionCallback(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        se::internal::reportError(kSource, 596, "expect 1 arguments of Function type, %d provided",
                                  static_cast<int>(args.size()));
        return false;
    }
    se::Object* handler = args[0].toObject();
    handler->incRef();
    handler->root();
    releaseHandler(); // the previous one, even when it is the same function
    s_handler = handler;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    s_handlerGeneration = engine->getGeneration();
    engine->setJSExceptionCallback(callHandler);
    return true;
}
SE_BIND_FUNC_AT(js_se_setExceptionCallback, kSource, 621)

} // namespace

bool register_js_exception_callback(se::Object* global) {
    const se::Value jsbValue = jsb_namespace_object(global, "jsb");
    jsbValue.toObject()->defineFunction("onError", _SE(js_se_setExceptionCallback));
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(dropHandler);
    return true;
}
