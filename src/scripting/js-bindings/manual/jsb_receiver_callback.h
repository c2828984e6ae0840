#pragma once

// A script function set on a script object, called later from native code
// with that object as `this`.

#include <cstdint>
#include <optional>

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// Whether the engine run numbered `generation` is still going (not ended,
// restarted or cleaning up).
bool scriptEngineRunning(uint32_t generation);

// The function and its receiver, kept while the engine run that made them
// lasts. Neither is rooted here: the receiver keeps the function reachable
// (attach it to the receiver).
class ReceiverCallback {
public:
    ReceiverCallback(se::Object* receiver, se::Object* function);

    // Whether a call would reach the function: same engine run, function
    // not collected.
    bool callable() const;
    // Calls with the receiver as `this` (none once it was collected). False
    // when nothing could be called or the call failed.
    bool call(const se::ValueArray& args, se::Value* result = nullptr) const;

private:
    se::Value _receiver;
    se::Value _function;
    uint32_t _generation;
};

// The one argument of a callback setter: a function becomes `*callback` on
// `this`, attached to it so that it lives as long as the object; any other
// value leaves `*callback` empty (the setter clears its callback). False,
// reported at `site`, for a call on no native object or with another count.
bool readCallbackArgument(se::State& s, const BindingSite& site, std::optional<ReceiverCallback>* callback);

} // namespace jsb
