/*
 * Starts the shared script engine, builds hand-made V8 objects for raw-callback comparisons and
 * times script evaluation. startedEngine adds hooks and bindings only while the engine is not yet
 * valid, so a later call's registerBindings is ignored. installRawObject uses the started engine's
 * isolate and context.
 */
#include "BenchScriptEngine.h"

#include "scripting/js-bindings/manual/JSBClassType.h"

namespace keelbench {

se::ScriptEngine* startedEngine(se::ScriptEngine::RegisterCallback registerBindings) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        engine->addBeforeInitHook([] { JSBClassType::init(); });
        engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
        engine->addRegisterCallback(registerBindings);
        engine->start();
    }
    return engine;
}

void installRawObject(se::ScriptEngine* engine, const char* name, const char* method, v8::FunctionCallback callback,
                      void* native) {
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope handleScope(isolate);
    v8::Local<v8::Context> context = engine->_getContext();
    v8::Local<v8::FunctionTemplate> ctor = v8::FunctionTemplate::New(isolate);
    // One internal field holds `native`, which raw callbacks read back from field 0; the caller
    // keeps ownership of it.
    ctor->InstanceTemplate()->SetInternalFieldCount(1);
    // The method sits on the prototype, so a call looks it up the way a bound class method is
    // found.
    ctor->PrototypeTemplate()->Set(isolate, method, v8::FunctionTemplate::New(isolate, callback));
    v8::Local<v8::Object> object = ctor->GetFunction(context).ToLocalChecked()->NewInstance(context).ToLocalChecked();
    object->SetAlignedPointerInInternalField(0, native);
    context->Global()
        ->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), object)
        .Check();
}

void runScript(benchmark::State& state, se::ScriptEngine* engine, const std::string& script, int itemsPerRun) {
    for (auto _ : state) {
        se::Value result;
        engine->evalString(script.c_str(), -1, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    // Items count calls: 100000 per run gives iterations times 100000.
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

} // namespace keelbench
