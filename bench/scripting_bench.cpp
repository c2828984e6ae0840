// The cost of the binding layer: one bound call through the full wrapper
// shape against a raw V8 callback doing the same work, and the making and
// collecting of bound objects. V8 runs with --jitless, as in the product.

#include <benchmark/benchmark.h>

#include "TestBindings.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

namespace {

constexpr int kCallsPerRun = 100000;

se::ScriptEngine* startedEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        engine->addBeforeInitHook([] { JSBClassType::init(); });
        engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
        engine->addRegisterCallback(keeltest::register_test_bindings);
        engine->start();
    }
    return engine;
}

// The same work as the bound "add": find the native object, check and read
// two numbers, call, return a number.
void rawAdd(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* counter = static_cast<keeltest::Counter*>(info.This()->GetAlignedPointerFromInternalField(0));
    if (counter == nullptr || info.Length() != 2 || !info[0]->IsNumber() || !info[1]->IsNumber()) {
        return;
    }
    info.GetReturnValue().Set(counter->add(info[0].As<v8::Number>()->Value(), info[1].As<v8::Number>()->Value()));
}

void installRawCounter(se::ScriptEngine* engine, keeltest::Counter* native) {
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope handleScope(isolate);
    v8::Local<v8::Context> context = engine->_getContext();
    v8::Local<v8::FunctionTemplate> ctor = v8::FunctionTemplate::New(isolate);
    ctor->InstanceTemplate()->SetInternalFieldCount(1);
    ctor->PrototypeTemplate()->Set(isolate, "add", v8::FunctionTemplate::New(isolate, rawAdd));
    v8::Local<v8::Object> object = ctor->GetFunction(context).ToLocalChecked()->NewInstance(context).ToLocalChecked();
    object->SetAlignedPointerInInternalField(0, native);
    context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawCounter"), object).Check();
}

void runCallLoop(benchmark::State& state, const char* receiver) {
    se::ScriptEngine* engine = startedEngine();
    const std::string loop = std::string("(function() { var s = 0; for (var i = 0; i < ") +
                             std::to_string(kCallsPerRun) + "; ++i) { s += " + receiver + "; } return s; })()";
    for (auto _ : state) {
        se::Value result;
        engine->evalString(loop.c_str(), -1, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_BoundMethodCall(benchmark::State& state) {
    startedEngine()->evalString("var boundCounter = new test.Counter(1);");
    runCallLoop(state, "boundCounter.add(i, 2)");
}
BENCHMARK(BM_BoundMethodCall)->Unit(benchmark::kMillisecond);

void BM_RawCallbackCall(benchmark::State& state) {
    static keeltest::Counter native(1);
    installRawCounter(startedEngine(), &native);
    runCallLoop(state, "rawCounter.add(i, 2)");
}
BENCHMARK(BM_RawCallbackCall)->Unit(benchmark::kMillisecond);

// The loop alone, to see what the two calls above cost on their own.
void BM_ScriptLoopOnly(benchmark::State& state) {
    startedEngine()->evalString("var plainAdd = { add: function(a, b) { return a + b + 1; } };");
    runCallLoop(state, "(i + 2)");
}
BENCHMARK(BM_ScriptLoopOnly)->Unit(benchmark::kMillisecond);

void BM_CreateAndCollect100kObjects(benchmark::State& state) {
    se::ScriptEngine* engine = startedEngine();
    for (auto _ : state) {
        engine->evalString("(function() { for (var i = 0; i < 100000; ++i) { new test.Counter(i); } })()");
        engine->evalString("__jsb_gc__()");
        engine->pumpMessageLoop();
    }
    state.counters["alive_after"] = keeltest::Counter::alive;
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CreateAndCollect100kObjects)->Unit(benchmark::kMillisecond);

} // namespace
