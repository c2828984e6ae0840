#pragma once

// The script engine as the binding benchmarks use it: started once with one
// module's bindings, a hand-made object whose method is a raw V8 callback,
// and a script evaluated once per benchmark iteration.

#include <benchmark/benchmark.h>

#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keelbench {

// The engine, started on first use with the class registry and
// `registerBindings` (later calls get the running engine as it is).
se::ScriptEngine* startedEngine(se::ScriptEngine::RegisterCallback registerBindings);

// The script global `name`: an object whose method `method` is `callback`,
// with `native` in its internal field 0.
void installRawObject(se::ScriptEngine* engine, const char* name, const char* method, v8::FunctionCallback callback,
                      void* native);

// Evaluates `script` each iteration; each run counts `itemsPerRun` items.
void runScript(benchmark::State& state, se::ScriptEngine* engine, const std::string& script, int itemsPerRun);

} // namespace keelbench
