#pragma once

// One particle of a 2D particle system, the process-wide pool its records are
// recycled through, and the process-wide random source of the emitters.
// Main thread only (the random engine is made once, thread-safely).

#include <cstddef>
#include <vector>

#include "math/Vec3.h"

namespace keel {

struct ParticleColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

struct Particle {
    Vec3 pos;      // relative to startPos
    Vec3 startPos; // the emitter position at birth
    ParticleColor color;      // 0 to 255 per channel
    ParticleColor deltaColor; // per second
    float size = 0;
    float deltaSize = 0;
    float rotation = 0;      // degrees
    float deltaRotation = 0; // degrees per second
    float timeToLive = 0;    // seconds
    // Gravity mode.
    Vec3 dir;
    float radialAccel = 0;
    float tangentialAccel = 0;
    // Radius mode.
    float angle = 0;            // radians
    float degreesPerSecond = 0; // radians per second
    float radius = 0;
    float deltaRadius = 0;
    bool pooled = false;
};

// Free records shared by every simulator, so a system in a steady state
// allocates nothing. The records left at process exit are deleted.
class ParticlePool {
public:
    // The last free record (fields zero), or a new one; null only when
    // memory runs out.
    static Particle* take();
    // Takes a record back, its fields reset.
    static void give(Particle* particle);
    static size_t freeCount();
};

// The emitters' random source: a 32-bit Mersenne Twister seeded once from
// the operating system's random device.
class ParticleRandom {
public:
    // A fresh draw in [-1, 1].
    static float symmetric();
};

} // namespace keel
