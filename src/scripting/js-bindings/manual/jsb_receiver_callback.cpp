/*
 * Keeps a script function together with the script object it was set on, and calls it later from
 * native code with that object as `this`. readCallbackArgument checks a setter's single argument
 * and attaches the function to `this`, so the object keeps the function reachable.
 * ReceiverCallback holds both values without rooting them. Before each call it checks the stored
 * engine generation and that the function object still exists.
 */
#include "scripting/js-bindings/manual/jsb_receiver_callback.h"

namespace jsb {

bool scriptEngineRunning(uint32_t generation) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // A generation mismatch means the engine has restarted, so the objects kept from the earlier
    // run must not be touched.
    return engine != nullptr && engine->isValid() && !engine->isInCleanup() && engine->getGeneration() == generation;
}

ReceiverCallback::ReceiverCallback(se::Object* receiver, se::Object* function)
    : _receiver(receiver, false), _function(function, false),
      _generation(se::ScriptEngine::getInstance()->getGeneration()) {}

bool ReceiverCallback::callable() const {
    return scriptEngineRunning(_generation) && _function.toObject()->hasScriptObject();
}

bool ReceiverCallback::call(const se::ValueArray& args, se::Value* result) const {
    if (!callable()) {
        return false;
    }
    // Releases the V8 handles that the call creates when it returns.
    v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
    se::Object* receiver =
        _receiver.isObject() && _receiver.toObject()->hasScriptObject() ? _receiver.toObject() : nullptr;
    return _function.toObject()->call(args, receiver, result);
}

bool readCallbackArgument(se::State& s, const BindingSite& site, std::optional<ReceiverCallback>* callback) {
    // Cleared first, so any failure and any non-function argument leave no callback behind.
    callback->reset();
    if (s.nativeThisObject() == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    if (s.args().size() != 1) {
        detail::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    const se::Value& function = s.args()[0];
    se::Object* thisObject = s.thisObject();
    if (function.isObject() && function.toObject()->isFunction() && thisObject != nullptr) {
        // Needed because ReceiverCallback does not root the function: only this attachment keeps
        // it alive for as long as `this` lives.
        thisObject->attachObject(function.toObject());
        callback->emplace(thisObject, function.toObject());
    }
    return true;
}

} // namespace jsb
