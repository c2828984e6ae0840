#pragma once

// Shared by the renderer conversion files.

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace jsb_renderer {

// Check messages name this source as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_conversions";

inline bool refuse(const char* function, int line, const char* message) {
    se::internal::reportPrecondition(kSource, line, function, "%s", message);
    return false;
}

} // namespace jsb_renderer
