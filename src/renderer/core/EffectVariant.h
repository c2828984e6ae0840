#pragma once

// The per-object copy of a shared effect: one child pass per pass of the
// effect, so an object overrides properties, defines and states without
// touching the shared effect.

#include "renderer/core/Effect.h"

namespace keel {
namespace renderer {

class EffectVariant final : public EffectBase {
public:
    EffectVariant();
    explicit EffectVariant(Effect* effect);
    ~EffectVariant() override;

    // Keeps the effect (retained) and makes a child of each of its current passes.
    void setEffect(Effect* effect);
    Effect* getEffect() const { return _effect; }
    // The other variant's effect, and copies of its passes (same parents).
    // The hash is not copied.
    void copy(const EffectVariant& other);

    // A number the scripts give; variants with equal hashes batch together.
    void updateHash(double hash) { _hash = hash; }
    double getHash() const { return _hash; }

    RefVector<Pass>& getPasses() override { return _passes; }
    const RefVector<Pass>& getPasses() const override { return _passes; }

private:
    void setEffectPointer(Effect* effect);

    double _hash = 0;
    Effect* _effect = nullptr;
    RefVector<Pass> _passes;
};

} // namespace renderer
} // namespace keel
