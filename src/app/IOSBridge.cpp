/*
 * Delivers native reports by calling the script function window.IOSBridge[function]. Before
 * calling, it checks that the engine is alive, is not cleaning up, and is still in the run whose
 * scripts asked.
 */
#include "app/IOSBridge.h"

namespace keel {

uint32_t currentScriptGeneration() {
    return se::ScriptEngine::getInstance()->getGeneration();
}

bool callIOSBridge(const char* function, const se::ValueArray& args, uint32_t generation) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The generation check means a report from a service started by earlier scripts never reaches
    // scripts loaded after a restart.
    if (engine == nullptr || !engine->isValid() || engine->isInCleanup() || engine->getGeneration() != generation) {
        return false;
    }
    se::Object* global = engine->getGlobalObject();
    if (global == nullptr) {
        return false;
    }
    // The handle scope holds the handles created by the lookups below for the length of this call
    // only.
    v8::HandleScope handleScope(engine->_getIsolate());
    se::Value window;
    se::Value bridge;
    se::Value handler;
    // Each link of the chain is checked before the next one is read, and any missing or non-object
    // link returns false without a call.
    if (!global->getProperty("window", &window) || !window.isObject() ||
        !window.toObject()->getProperty("IOSBridge", &bridge) || !bridge.isObject() ||
        !bridge.toObject()->getProperty(function, &handler) || !handler.isObject() ||
        !handler.toObject()->isFunction()) {
        return false;
    }
    // IOSBridge is passed as this, and the call's own success becomes the result.
    return handler.toObject()->call(args, bridge.toObject());
}

} // namespace keel
