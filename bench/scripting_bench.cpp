// The cost of the binding layer: one bound call through the full wrapper
// shape against a raw V8 callback doing the same work, and the making and
// collecting of bound objects. V8 runs with --jitless, as in the product.

#include <benchmark/benchmark.h>

#include "TestBindings.h"
#include "support/BenchScriptEngine.h"

namespace {

constexpr int kCallsPerRun = 100000;

se::ScriptEngine* startedEngine() { return keelbench::startedEngine(keeltest::register_test_bindings); }

// The same work as the bound "add": find the native object, check and read
// two numbers, call, return a number.
void rawAdd(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* counter = static_cast<keeltest::Counter*>(info.This()->GetAlignedPointerFromInternalField(0));
    if (counter == nullptr || info.Length() != 2 || !info[0]->IsNumber() || !info[1]->IsNumber()) {
        return;
    }
    info.GetReturnValue().Set(counter->add(info[0].As<v8::Number>()->Value(), info[1].As<v8::Number>()->Value()));
}

void runCallLoop(benchmark::State& state, const char* receiver) {
    const std::string loop = std::string("(function() { var s = 0; for (var i = 0; i < ") +
                             std::to_string(kCallsPerRun) + "; ++i) { s += " + receiver + "; } return s; })()";
    keelbench::runScript(state, startedEngine(), loop, kCallsPerRun);
}

void BM_BoundMethodCall(benchmark::State& state) {
    startedEngine()->evalString("var boundCounter = new test.Counter(1);");
    runCallLoop(state, "boundCounter.add(i, 2)");
}
BENCHMARK(BM_BoundMethodCall)->Unit(benchmark::kMillisecond);

void BM_RawCallbackCall(benchmark::State& state) {
    static keeltest::Counter native(1);
    keelbench::installRawObject(startedEngine(), "rawCounter", "add", rawAdd, &native);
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
