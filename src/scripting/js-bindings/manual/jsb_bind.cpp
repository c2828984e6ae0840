/*
 * Turns binding failures into engine error messages that carry the binding's source file and line:
 * argument-count mismatches through reportError, a missing native receiver or a refused conversion
 * through reportPrecondition.
 */
#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {
namespace detail {

void reportArgumentCount(const BindingSite& site, size_t given, size_t expected) {
    // Counts are cast to int to match the %d conversions.
    se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                              static_cast<int>(given), static_cast<int>(expected));
}

void reportArgumentCountOnly(const BindingSite& site, size_t given) {
    se::internal::reportError(site.file, site.line, "wrong number of arguments: %d", static_cast<int>(given));
}

void reportInvalidNative(const BindingSite& site) {
    // The binding's name is passed separately and also starts the message, e.g.
    // "js_gfx_Texture2D_update : Invalid Native Object".
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Invalid Native Object", site.name);
}

void reportBadArguments(const BindingSite& site) {
    se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing arguments", site.name);
}

} // namespace detail
} // namespace jsb
