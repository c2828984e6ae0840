#pragma once

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"

namespace spine {

class Color;
class Interpolation;
class Skeleton;

// Moves or recolours each vertex a renderer draws.
class VertexEffect : public SpineObject {
    SPINE_RTTI_ROOT

public:
    VertexEffect();
    ~VertexEffect() override;

    virtual void begin(Skeleton& skeleton) = 0;
    virtual void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) = 0;
    virtual void end() = 0;
};

// Random offsets within +-jitterX and +-jitterY.
class JitterVertexEffect : public VertexEffect {
    SPINE_RTTI

public:
    JitterVertexEffect(float jitterX, float jitterY);

    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    float getJitterX() const { return _jitterX; }
    void setJitterX(float v) { _jitterX = v; }
    float getJitterY() const { return _jitterY; }
    void setJitterY(float v) { _jitterY = v; }

private:
    float _jitterX, _jitterY;
};

// Turns vertices within radius of the centre, more towards the centre. The
// interpolation is not owned and never touched outside transform.
class SwirlVertexEffect : public VertexEffect {
    SPINE_RTTI

public:
    SwirlVertexEffect(float radius, Interpolation& interpolation);

    // The world centre becomes the skeleton's position plus the centre.
    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    float getCenterX() const { return _centerX; }
    void setCenterX(float v) { _centerX = v; }
    float getCenterY() const { return _centerY; }
    void setCenterY(float v) { _centerY = v; }
    float getRadius() const { return _radius; }
    void setRadius(float v) { _radius = v; }
    // Radians; the setter takes degrees.
    float getAngle() const { return _angle; }
    void setAngle(float degrees);
    float getWorldX() const { return _worldX; }
    void setWorldX(float v) { _worldX = v; }
    float getWorldY() const { return _worldY; }
    void setWorldY(float v) { _worldY = v; }

private:
    float _centerX = 0, _centerY = 0, _radius, _angle = 0, _worldX = 0, _worldY = 0;
    Interpolation& _interpolation;
};

} // namespace spine
