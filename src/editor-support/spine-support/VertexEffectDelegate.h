#pragma once

// At most one vertex effect of the runtime (jitter, or swirl with its
// interpolation), shared by the skeleton renderers that hold the delegate.
// Initialising again replaces the effect in place: every holder draws with
// the new one from its next frame.

#include <string>

#include "base/Ref.h"

namespace spine {

class Interpolation;
class JitterVertexEffect;
class SwirlVertexEffect;
class VertexEffect;

class VertexEffectDelegate : public keel::Ref {
public:
    VertexEffectDelegate();
    ~VertexEffectDelegate() override;
    VertexEffectDelegate(const VertexEffectDelegate&) = delete;
    VertexEffectDelegate& operator=(const VertexEffectDelegate&) = delete;

    // No effect, type "none".
    void clear();
    JitterVertexEffect* initJitter(float jitterX, float jitterY);
    // A swirl with an ease-in-and-out power curve.
    SwirlVertexEffect* initSwirlWithPow(float radius, int power);
    // A swirl with an ease-out power curve.
    SwirlVertexEffect* initSwirlWithPowOut(float radius, int power);

    VertexEffect* getVertexEffect() const { return _vertexEffect; }
    // The effect when it is of that kind, else null.
    JitterVertexEffect* getJitterVertexEffect() const;
    SwirlVertexEffect* getSwirlVertexEffect() const;
    // "none", "jitter" or "swirl".
    const std::string& getEffectType() const { return _effectType; }

private:
    SwirlVertexEffect* initSwirl(float radius, Interpolation* interpolation);

    VertexEffect* _vertexEffect = nullptr;
    Interpolation* _interpolation = nullptr;
    std::string _effectType = "none";
};

} // namespace spine
