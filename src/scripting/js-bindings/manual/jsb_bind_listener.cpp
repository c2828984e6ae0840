#include "scripting/js-bindings/manual/jsb_bind_listener.h"

#include "scripting/js-bindings/manual/jsb_receiver_callback.h"

namespace jsb {

namespace {

bool mayRunScript(uint32_t generation) {
    return scriptEngineRunning(generation) && !se::ScriptEngine::getInstance()->isGarbageCollecting();
}

} // namespace

ScriptListenerTarget::ScriptListenerTarget(se::Object* receiver, se::Object* function, bool linked)
    : _receiver(receiver),
      _function(function, !linked),
      _linked(linked),
      _generation(se::ScriptEngine::getInstance()->getGeneration()) {}

ScriptListenerTarget::~ScriptListenerTarget() {
    // The link goes with the listener; inside a collection, or once the run
    // is over, the scripts cannot be called and the receiver goes anyway.
    if (_linked && mayRunScript(_generation) && _receiver.toObject()->hasScriptObject()) {
        v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
        _receiver.toObject()->detachObject(_function.toObject());
    }
}

bool ScriptListenerTarget::callable() const {
    // A receiver the collector took ends the listener quietly.
    return mayRunScript(_generation) && _function.toObject()->hasScriptObject() &&
           (!_receiver.isObject() || _receiver.toObject()->hasScriptObject());
}

void ScriptListenerTarget::call(const se::ValueArray& args) const {
    if (!callable()) {
        return;
    }
    se::Value ignored;
    _function.toObject()->call(args, _receiver.isObject() ? _receiver.toObject() : nullptr, &ignored);
}

std::shared_ptr<const ScriptListenerTarget> makeScriptListenerTarget(se::Object* receiver, se::Object* function) {
    const bool linked = receiver != nullptr && receiver->attachObject(function);
    return std::make_shared<const ScriptListenerTarget>(receiver, function, linked);
}

} // namespace jsb
