// The cost of one generated renderer binding: the assembler's two-number
// setter "updateMeshIndex" through the full wrapper shape (count check,
// class check, conversions, messages) against a raw V8 callback making the
// same native call. V8 runs with --jitless, as in the product.

#include <benchmark/benchmark.h>

#include <string>

#include "renderer/scene/assembler/Assembler.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "support/BenchScriptEngine.h"

namespace {

constexpr int kCallsPerRun = 100000;

se::ScriptEngine* startedEngine() { return keelbench::startedEngine(register_all_renderer); }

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

void runCallLoop(benchmark::State& state, const char* call) {
    const std::string loop = std::string("(function() { for (var i = 0; i < ") + std::to_string(kCallsPerRun) +
                             "; ++i) { " + call + "; } return i; })()";
    keelbench::runScript(state, startedEngine(), loop, kCallsPerRun);
}

void BM_GeneratedSetterCall(benchmark::State& state) {
    startedEngine()->evalString("var boundAssembler = new renderer.Assembler();");
    runCallLoop(state, "boundAssembler.updateMeshIndex(0, i)");
}
BENCHMARK(BM_GeneratedSetterCall)->Unit(benchmark::kMillisecond);

void BM_RawCallbackSetterCall(benchmark::State& state) {
    static keel::renderer::Assembler* native = new keel::renderer::Assembler();
    keelbench::installRawObject(startedEngine(), "rawAssembler", "updateMeshIndex", rawUpdateMeshIndex, native);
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
