/*
 * Owns at most one vertex effect and, for swirls, the interpolation it was built from, deleting
 * both in clear and in the destructor. The public init methods clear before building, so the
 * object never keeps two effects. The swirl variants create a power interpolation and hand it to
 * the private initSwirl, which takes ownership of it. The typed getters check the exact runtime
 * type before casting.
 */
#include "editor-support/spine-support/VertexEffectDelegate.h"

#include "editor-support/spine/Interpolation.h"
#include "editor-support/spine/VertexEffect.h"

namespace spine {

VertexEffectDelegate::VertexEffectDelegate() = default;

VertexEffectDelegate::~VertexEffectDelegate() { clear(); }

void VertexEffectDelegate::clear() {
    delete _interpolation;
    _interpolation = nullptr;
    delete _vertexEffect;
    _vertexEffect = nullptr;
    // Resetting the type keeps getEffectType in step with the null effect.
    _effectType = "none";
}

JitterVertexEffect* VertexEffectDelegate::initJitter(float jitterX, float jitterY) {
    clear();
    auto* effect = new (__FILE__, __LINE__) JitterVertexEffect(jitterX, jitterY);
    if (effect != nullptr) {
        _vertexEffect = effect;
        _effectType = "jitter";
    }
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirl(float radius, Interpolation* interpolation) {
    // Takes ownership of interpolation and does not clear on its own, so callers must clear first,
    // as both public swirl methods do.
    if (interpolation == nullptr) {
        return nullptr;
    }
    auto* effect = new (__FILE__, __LINE__) SwirlVertexEffect(radius, *interpolation);
    // On failure the interpolation is freed here, since no field holds it yet.
    if (effect == nullptr) {
        delete interpolation;
        return nullptr;
    }
    _interpolation = interpolation;
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPow(float radius, int power) {
    clear();
    return initSwirl(radius, new (__FILE__, __LINE__) PowInterpolation(power));
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPowOut(float radius, int power) {
    clear();
    return initSwirl(radius, new (__FILE__, __LINE__) PowOutInterpolation(power));
}

JitterVertexEffect* VertexEffectDelegate::getJitterVertexEffect() const {
    // isExactly rejects subclasses, so only a plain jitter effect is returned.
    if (_vertexEffect != nullptr && _vertexEffect->getRTTI().isExactly(JitterVertexEffect::rtti)) {
        return static_cast<JitterVertexEffect*>(_vertexEffect);
    }
    return nullptr;
}

SwirlVertexEffect* VertexEffectDelegate::getSwirlVertexEffect() const {
    if (_vertexEffect != nullptr && _vertexEffect->getRTTI().isExactly(SwirlVertexEffect::rtti)) {
        return static_cast<SwirlVertexEffect*>(_vertexEffect);
    }
    return nullptr;
}

} // namespace spine
