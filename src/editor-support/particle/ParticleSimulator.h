#pragma once

// The native half of a 2D particle system. The scripts copy the system's
// parameters in, bind the node it is drawn at and its material, give the
// texture coordinates of the particle image, and start and stop it; every
// frame, inside the middleware manager's render pass, the simulator emits,
// moves, recolours, resizes and turns its particles and appends one quad per
// live particle to the shared mesh buffer of vertex format 5.
//
// When the configured duration has run out it asks the scripts to stop it
// (the stop callback, every frame until they do); once stopped and empty it
// reports that once (the finished callback).
//
// Indices are 16-bit and one simulator draws all its quads as one batch, so
// it never holds more than kMaxParticles live particles: emission beyond
// that is refused. Timed emission needs a positive rate.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Ref.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/particle/Particle.h"
#include "math/Color.h"
#include "math/Vec3.h"

namespace keel {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
} // namespace renderer

class ParticleSimulator : public Ref, public middleware::IMiddleware {
public:
    using Callback = std::function<void()>;

    // Four vertices per particle must stay within one buffer pair.
    static constexpr size_t kMaxParticles = middleware::MeshBuffer::kMaxVertices / 4;
    // The longest step a frame advances by, in seconds.
    static constexpr float kMaxStep = 0.0333f;
    static constexpr size_t kVertexBytes = 20;

    ParticleSimulator();
    ~ParticleSimulator() override;
    ParticleSimulator(const ParticleSimulator&) = delete;
    ParticleSimulator& operator=(const ParticleSimulator&) = delete;

    void setGravity(float x, float y, float z) { gravity = Vec3(x, y, z); }
    void setSourcePos(float x, float y, float z) { sourcePos = Vec3(x, y, z); }
    void setPosVar(float x, float y, float z) { posVar = Vec3(x, y, z); }
    void setStartColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { startColor = Color4B(r, g, b, a); }
    void setStartColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { startColorVar = Color4B(r, g, b, a); }
    void setEndColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { endColor = Color4B(r, g, b, a); }
    void setEndColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { endColorVar = Color4B(r, g, b, a); }

    // Each holds one reference to its object; the same object again keeps it.
    void setEffect(renderer::EffectVariant* effect);
    void bindNodeProxy(renderer::NodeProxy* node);
    renderer::EffectVariant* getEffect() const { return _effect; }
    renderer::NodeProxy* getNodeProxy() const { return _nodeProxy; }
    void updateUVs(const std::vector<float>& uvs) { _uvs = uvs; }

    // An empty function clears the callback.
    void setFinishedCallback(const Callback& callback) { _finishedCallback = callback; }
    void setStopCallback(const Callback& callback) { _stopCallback = callback; }

    // Registers with the middleware manager; onDisable unregisters.
    void onEnable();
    void onDisable();

    // Emits one particle at `position` now, whatever the timers say; refused
    // at kMaxParticles live particles.
    void emitParticle(const Vec3& position);
    // Starts (again): emission on, no particles, timers at 0.
    void reset();
    // Emission off; the live particles run out, then the system finishes.
    void stop();
    bool active() const { return _active; }
    uint32_t getParticleCount() const { return static_cast<uint32_t>(_particles.size()); }

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    // State, for inspection.
    bool isPrimed() const { return _primed; }
    bool isFinished() const { return _finished; }
    float getElapsed() const { return _elapsed; }
    float getNodeRotation() const { return _nodeRotation; }
    const std::vector<Particle*>& getParticles() const { return _particles; }

    // Parameters (the scripts set them).
    Vec3 gravity;
    Vec3 sourcePos;
    Vec3 posVar;
    Color4B startColor{0, 0, 0, 255};
    Color4B startColorVar{255, 255, 255, 255};
    Color4B endColor{0, 0, 0, 255};
    Color4B endColorVar{255, 255, 255, 255};
    // 0: world space; 1: the space of the node's parent; other: the node's own.
    int32_t positionType = 0;
    // Particles per second; 0 or less (or NaN) emits nothing by time.
    float emissionRate = 0;
    // The most live particles timed emission produces (kMaxParticles at most).
    size_t totalParticles = 0;
    // Seconds; -1 is endless.
    float duration = -1;
    // 0: gravity mode; anything else: radius mode.
    int32_t emitterMode = 0;
    float life = 0;
    float lifeVar = 0;
    float startSize = 0;
    float startSizeVar = 0;
    // -1 keeps the birth size.
    float endSize = 0;
    float endSizeVar = 0;
    float startSpin = 0;
    float startSpinVar = 0;
    float endSpin = 0;
    float endSpinVar = 0;
    float angle = 0;
    float angleVar = 0;
    float speed = 0;
    float speedVar = 0;
    float radialAccel = 0;
    float radialAccelVar = 0;
    float tangentialAccel = 0;
    float tangentialAccelVar = 0;
    bool rotationIsDir = false;
    float startRadius = 0;
    float startRadiusVar = 0;
    // -1 keeps the birth radius.
    float endRadius = 0;
    float endRadiusVar = 0;
    float rotatePerS = 0;
    float rotatePerSVar = 0;
    // Width to height of the quads.
    float aspectRatio = 1;

private:
    // The emitter position and rotation for this frame, set from the node.
    Vec3 placeEmitter(renderer::CustomAssembler* assembler);
    void emitByTime(float dt, const Vec3& position);
    // Ages, moves and draws every particle; returns the index count written.
    int32_t advanceAndDraw(float dt, middleware::MeshBuffer* mesh);
    // Ages, moves and removes; with `record`, keeps what the quads of the
    // survivors need. Returns the live count.
    size_t advance(float dt, bool record);
    // The sine and cosine of each recorded quad's turn.
    void turnQuads(size_t count);
    void writeQuads(size_t count, uint8_t* vertexOut, uint8_t* indexOut, uint32_t vertexIndex) const;
    void clearParticles();

    std::vector<Particle*> _particles;
    bool _active = false;
    bool _primed = true;
    bool _finished = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    float _nodeRotation = 0;
    Callback _finishedCallback;
    Callback _stopCallback;
    renderer::NodeProxy* _nodeProxy = nullptr;
    std::vector<float> _uvs;
    renderer::EffectVariant* _effect = nullptr;

    // What one frame writes of a particle's quad, gathered before writing.
    struct QuadSource {
        float x = 0;
        float y = 0;
        float halfWidth = 0;
        float halfHeight = 0;
        float turn = 0; // radians
        uint32_t color = 0;
    };
    // Frame scratch, grown to the most live particles and kept.
    std::vector<QuadSource> _quads;
    std::vector<float> _sines;
    std::vector<float> _cosines;
};

} // namespace keel
