// The cost of one generated renderer binding: the assembler's two-number
// setter "updateMeshIndex" through the full wrapper shape (count check,
// class check, conversions, messages) against a raw V8 callback making the
// same native call. V8 runs with --jitless, as in the product.

#include <benchmark/benchmark.h>

#include <string>

#include "renderer/scene/assembler/Assembler.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

namespace {

constexpr int kCallsPerRun = 100000;

se::ScriptEngine* startedEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        engine->addBeforeInitHook([] { JSBClassType::init(); });
        engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
        engine->addRegisterCallback(register_all_renderer);
        engine->start();
    }
    return engine;
}

// The same work as the bound setter: find the native object, check the
// count, read two numbers, call.
void rawUpdateMeshIndex(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* assembler = static_cast<keel::renderer::Assembler*>(info.This()->GetAlignedPointerFromInternalField(0));
    if (assembler == nullptr || info.Length() != 2 || !info[0]->IsNumber() || !info[1]->IsNumber()) {
        return;
    }
    const double index = info[0].As<v8::Number>()->Value();
    const int32_t meshIndex = info[1]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
    assembler->updateMeshIndex(index >= 0 ? static_cast<size_t>(index) : 0, meshIndex);
}

void installRawAssembler(se::ScriptEngine* engine, keel::renderer::Assembler* native) {
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope handleScope(isolate);
    v8::Local<v8::Context> context = engine->_getContext();
    v8::Local<v8::FunctionTemplate> ctor = v8::FunctionTemplate::New(isolate);
    ctor->InstanceTemplate()->SetInternalFieldCount(1);
    ctor->PrototypeTemplate()->Set(isolate, "updateMeshIndex", v8::FunctionTemplate::New(isolate, rawUpdateMeshIndex));
    v8::Local<v8::Object> object = ctor->GetFunction(context).ToLocalChecked()->NewInstance(context).ToLocalChecked();
    object->SetAlignedPointerInInternalField(0, native);
    context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawAssembler"), object).Check();
}

void runCallLoop(benchmark::State& state, const char* call) {
    se::ScriptEngine* engine = startedEngine();
    const std::string loop = std::string("(function() { for (var i = 0; i < ") + std::to_string(kCallsPerRun) +
                             "; ++i) { " + call + "; } return i; })()";
    for (auto _ : state) {
        se::Value result;
        engine->evalString(loop.c_str(), -1, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_GeneratedSetterCall(benchmark::State& state) {
    startedEngine()->evalString("var boundAssembler = new renderer.Assembler();");
    runCallLoop(state, "boundAssembler.updateMeshIndex(0, i)");
}
BENCHMARK(BM_GeneratedSetterCall)->Unit(benchmark::kMillisecond);

void BM_RawCallbackSetterCall(benchmark::State& state) {
    static keel::renderer::Assembler* native = new keel::renderer::Assembler();
    installRawAssembler(startedEngine(), native);
    runCallLoop(state, "rawAssembler.updateMeshIndex(0, i)");
}
BENCHMARK(BM_RawCallbackSetterCall)->Unit(benchmark::kMillisecond);

// The loop alone, to see what the calls above cost on their own.
void BM_ScriptLoopOnly(benchmark::State& state) {
    startedEngine()->evalString("var sink = 0;");
    runCallLoop(state, "sink = i");
}
BENCHMARK(BM_ScriptLoopOnly)->Unit(benchmark::kMillisecond);

} // namespace
