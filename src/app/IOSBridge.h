#pragma once

// How the service glue (ads, purchases, sign-in) reports to the scripts: a
// call of a function of `window.IOSBridge` with argument values. No script
// text is ever built from the data.

#include <cstdint>

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keel {

// The engine run the scripts that ask for a service belong to.
uint32_t currentScriptGeneration();

// Calls window.IOSBridge[function](args...) with IOSBridge as `this`, on the
// main thread. Dropped silently (false) when the engine run that asked has
// ended (`generation` differs), when IOSBridge or the function is missing,
// or when the call cannot be made; an error the function throws is reported
// as any uncaught script error is, and gives false as well. True once the
// function has returned.
bool callIOSBridge(const char* function, const se::ValueArray& args, uint32_t generation);

} // namespace keel
