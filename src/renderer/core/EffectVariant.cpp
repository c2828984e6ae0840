/*
 * Gives an object its own child passes over a shared effect's passes: setEffect builds one child
 * per effect pass, copy duplicates another variant's children, and overrides land on the children
 * while lookups fall through to the parents.
 */
#include "renderer/core/EffectVariant.h"

namespace keel {
namespace renderer {

EffectVariant::EffectVariant() = default;

EffectVariant::EffectVariant(Effect* effect) { setEffect(effect); }

EffectVariant::~EffectVariant() {
    // Children go first, since each one holds its parent pass.
    _passes.clear();
    setEffectPointer(nullptr);
}

void EffectVariant::setEffectPointer(Effect* effect) { replaceRetained(_effect, effect); }

void EffectVariant::setEffect(Effect* effect) {
    // Keep the effect until the new children exist: they may be its passes'.
    if (effect != nullptr) {
        effect->retain();
    }
    setEffectPointer(effect);
    _passes.clear();
    if (effect != nullptr) {
        const RefVector<Pass>& parents = effect->getPasses();
        _passes.reserve(parents.size());
        for (Pass* parent : parents) {
            // The constructor retains the parent through setParent, so the child keeps the parent
            // pass alive even if the effect later drops it.
            auto* pass = new Pass(parent->getProgramName(), parent);
            _passes.pushBack(pass);
            pass->release();
        }
        effect->release();
    }
}

void EffectVariant::copy(const EffectVariant& other) {
    if (&other == this) {
        return;
    }
    setEffectPointer(other._effect);
    _passes.clear();
    _passes.reserve(other._passes.size());
    for (Pass* source : other._passes) {
        auto* pass = new Pass();
        pass->copy(*source);
        _passes.pushBack(pass);
        pass->release();
    }
}

} // namespace renderer
} // namespace keel
