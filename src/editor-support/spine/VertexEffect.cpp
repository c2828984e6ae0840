/*
 * Per-vertex effects that a renderer calls as begin, then transform for each vertex, then end.
 * Jitter adds a random triangular offset on each axis and needs no setup. Swirl fixes its world
 * centre in begin, which must run before transform. It then rotates each vertex inside the radius
 * about that centre, by the interpolation between 0 and the angle at (radius - distance) / radius.
 */
#include "editor-support/spine/VertexEffect.h"

#include "editor-support/spine/Interpolation.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL_ROOT(VertexEffect)
SPINE_RTTI_IMPL(JitterVertexEffect, VertexEffect)
SPINE_RTTI_IMPL(SwirlVertexEffect, VertexEffect)

VertexEffect::VertexEffect() = default;
VertexEffect::~VertexEffect() = default;

JitterVertexEffect::JitterVertexEffect(float jitterX, float jitterY) : _jitterX(jitterX), _jitterY(jitterY) {}

void JitterVertexEffect::begin(Skeleton&) {}

void JitterVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    // A zero jitter draws no random number for that axis.
    if (_jitterX != 0) x += MathUtil::randomTriangular(-_jitterX, _jitterX);
    if (_jitterY != 0) y += MathUtil::randomTriangular(-_jitterY, _jitterY);
}

void JitterVertexEffect::end() {}

SwirlVertexEffect::SwirlVertexEffect(float radius, Interpolation& interpolation)
    : _radius(radius), _interpolation(interpolation) {}

void SwirlVertexEffect::begin(Skeleton& skeleton) {
    _worldX = skeleton.getX() + _centerX;
    _worldY = skeleton.getY() + _centerY;
}

void SwirlVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    float dx = x - _worldX, dy = y - _worldY;
    float distance = MathUtil::sqrt(dx * dx + dy * dy);
    // The negated test also leaves a NaN distance alone. Points on or beyond the radius, and every
    // point when the radius is 0 or less, stay put, which also avoids dividing by zero below.
    if (!(distance < _radius)) return;
    // Radius 100 and distance 25 give 0.75, the same as at the centre.
    float theta = _interpolation.interpolate(0, _angle, (_radius - distance) / _radius);
    float cosine = MathUtil::cos(theta), sine = MathUtil::sin(theta);
    // Rotates the offset from the centre by theta, then adds the centre back.
    x = cosine * dx - sine * dy + _worldX;
    y = sine * dx + cosine * dy + _worldY;
}

void SwirlVertexEffect::end() {}

// Stored in radians.
void SwirlVertexEffect::setAngle(float degrees) { _angle = degrees * MathUtil::Deg_Rad; }

} // namespace spine
