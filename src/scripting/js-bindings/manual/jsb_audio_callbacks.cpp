#include "scripting/js-bindings/manual/jsb_audio_callbacks.h"

#include <cstdint>
#include <memory>

#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

// A rooted script function and the engine run it belongs to.
class ScriptFunction {
public:
    explicit ScriptFunction(se::Object* function)
        : _function(function, true), _generation(se::ScriptEngine::getInstance()->getGeneration()) {}

    // Calls the function with no `this`; nothing once its engine run ended.
    void call(const se::ValueArray& args) const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (engine == nullptr || !engine->isValid() || engine->isInCleanup() ||
            engine->getGeneration() != _generation || !_function.toObject()->hasScriptObject()) {
            return;
        }
        v8::HandleScope handleScope(engine->_getIsolate());
        _function.toObject()->call(args, nullptr);
    }

private:
    se::Value _function;
    uint32_t _generation;
};

std::shared_ptr<ScriptFunction> functionOf(const se::Value& value) {
    if (!value.isObject() || !value.toObject()->isFunction()) {
        return nullptr;
    }
    return std::make_shared<ScriptFunction>(value.toObject());
}

} // namespace

std::function<void(bool)> jsb_audio_load_callback(const se::Value& function) {
    std::shared_ptr<ScriptFunction> script = functionOf(function);
    if (script == nullptr) {
        return nullptr;
    }
    return [script](bool isSuccess) {
        se::ValueArray args(1);
        boolean_to_seval(isSuccess, &args[0]);
        script->call(args);
    };
}

std::function<void(int, const std::string&)> jsb_audio_finish_callback(const se::Value& function) {
    std::shared_ptr<ScriptFunction> script = functionOf(function);
    if (script == nullptr) {
        return nullptr;
    }
    return [script](int audioID, const std::string& filePath) {
        se::ValueArray args(2);
        int32_to_seval(audioID, &args[0]);
        std_string_to_seval(filePath, &args[1]);
        script->call(args);
    };
}

void jsb_audio_profile_released(keel::AudioProfile* profile) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (engine == nullptr || !engine->isValid()) {
        return;
    }
    se::Object* object = se::Object::getObjectWithPtr(profile);
    if (object == nullptr) {
        return;
    }
    // Unbound, the object's collection ends no binding, so the reference its
    // script side held since it was made is given back here, as its
    // finalizer would; the profile was never the object's to delete.
    object->clearPrivateData();
    object->decRef();
    object->decRef();
}
