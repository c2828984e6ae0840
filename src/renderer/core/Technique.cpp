/*
 * Builds techniques and deep-copies them: copy gives this technique the other's id and a new Pass
 * for each of its passes.
 */
#include "renderer/core/Technique.h"

#include "renderer/core/Pass.h"

namespace keel {
namespace renderer {

Technique::Technique(const std::string& /*name*/, const RefVector<Pass>& passes) : _id(_nextId++), _passes(passes) {}

Technique::Technique() = default;

void Technique::copy(const Technique& other) {
    if (&other == this) {
        return;
    }
    _id = other._id;
    _passes.clear();
    _passes.reserve(other._passes.size());
    for (Pass* source : other._passes) {
        // Each new pass copies its content with Pass::copy, so its parent stays shared with the
        // source pass.
        auto* pass = new Pass();
        pass->copy(*source);
        _passes.pushBack(pass);
        pass->release();
    }
}

} // namespace renderer
} // namespace keel
