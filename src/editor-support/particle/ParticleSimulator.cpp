#include "editor-support/particle/ParticleSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor-support/particle/ParticleMath.h"
#include "math/MathBase.h"
#include "math/Quaternion.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keel {

namespace {

constexpr float kDegToRad = 0.01745329f;
constexpr float kRadToDegNegated = -57.29578f;
constexpr int kVertexFormat = 5;
constexpr size_t kPrefetchAhead = 8;

// x ± v with a fresh draw.
float vary(float x, float v) { return x + v * ParticleRandom::symmetric(); }

inline float clampChannel(float value) { return value > 0 ? (value < 255 ? value : 255) : 0; }

// A channel already within 0..255 as a byte.
inline uint32_t channelByte(float value) { return static_cast<uint32_t>(value) & 0xFF; }

// Vec3::normalize, inlined: it runs for every particle of gravity mode.
inline void normalizeInPlace(Vec3& v) {
    float n = v.x * v.x + v.y * v.y + v.z * v.z;
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    if (n < kMathZeroTolerance) {
        return;
    }
    n = 1.0f / n;
    v.x *= n;
    v.y *= n;
    v.z *= n;
}

// x and y of one corner side by side.
using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// One step of a particle's motion (radius mode around its start, or gravity
// mode with radial and tangential acceleration).
inline void moveParticleBy(Particle& p, float dt, bool radiusMode, const Vec3& gravity) {
    if (radiusMode) {
        p.angle += p.degreesPerSecond * dt;
        p.radius += p.deltaRadius * dt;
        float sine = 0;
        float cosine = 0;
        particleSinCos(p.angle, &sine, &cosine);
        p.pos.x = -cosine * p.radius;
        p.pos.y = -sine * p.radius;
        return;
    }
    Vec3 radial;
    if (p.pos.x != 0 || p.pos.y != 0) {
        radial = p.pos;
        normalizeInPlace(radial);
    }
    Vec3 tangential(-radial.y, radial.x, radial.z);
    tangential.x *= p.tangentialAccel;
    tangential.y *= p.tangentialAccel;
    tangential.z *= p.tangentialAccel;
    radial.x *= p.radialAccel;
    radial.y *= p.radialAccel;
    radial.z *= p.radialAccel;
    p.dir.x += (radial.x + tangential.x + gravity.x) * dt;
    p.dir.y += (radial.y + tangential.y + gravity.y) * dt;
    p.dir.z += (radial.z + tangential.z + gravity.z) * dt;
    p.pos.x += p.dir.x * dt;
    p.pos.y += p.dir.y * dt;
    p.pos.z += p.dir.z * dt;
}

template <typename T>
void replaceHeld(T*& held, T* object) {
    if (held == object) {
        return;
    }
    if (object != nullptr) {
        object->retain();
    }
    if (held != nullptr) {
        held->release();
    }
    held = object;
}

} // namespace

ParticleSimulator::ParticleSimulator() = default;

ParticleSimulator::~ParticleSimulator() {
    middleware::MiddlewareManager::getInstance()->removeTimer(this);
    replaceHeld<renderer::EffectVariant>(_effect, nullptr);
    replaceHeld<renderer::NodeProxy>(_nodeProxy, nullptr);
    for (Particle* particle : _particles) {
        delete particle;
    }
}

void ParticleSimulator::setEffect(renderer::EffectVariant* effect) { replaceHeld(_effect, effect); }

void ParticleSimulator::bindNodeProxy(renderer::NodeProxy* node) { replaceHeld(_nodeProxy, node); }

void ParticleSimulator::onEnable() { middleware::MiddlewareManager::getInstance()->addTimer(this); }

void ParticleSimulator::onDisable() { middleware::MiddlewareManager::getInstance()->removeTimer(this); }

void ParticleSimulator::clearParticles() {
    for (Particle* particle : _particles) {
        ParticlePool::give(particle);
    }
    _particles.clear();
}

void ParticleSimulator::reset() {
    _active = true;
    _primed = true;
    _elapsed = 0;
    _emitCounter = 0;
    _finished = false;
    clearParticles();
}

void ParticleSimulator::stop() {
    _active = false;
    _primed = false;
    _elapsed = duration;
    _emitCounter = 0;
}

void ParticleSimulator::update(float) {}

uint32_t ParticleSimulator::getRenderOrder() const {
    return _nodeProxy != nullptr ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

void ParticleSimulator::emitParticle(const Vec3& position) {
    if (_particles.size() >= kMaxParticles) {
        return;
    }
    Particle* particle = ParticlePool::take();
    if (particle == nullptr) {
        return;
    }
    _particles.push_back(particle);
    Particle& p = *particle;

    // A NaN life (from an infinite variance) counts as the shortest.
    const float ttl = vary(life, lifeVar);
    p.timeToLive = ttl > 0.001f ? ttl : 0.001f;
    p.pos.x = vary(sourcePos.x, posVar.x);
    p.pos.y = vary(sourcePos.y, posVar.y);

    p.color.r = std::trunc(clampChannel(vary(startColor.r, startColorVar.r)));
    p.color.g = std::trunc(clampChannel(vary(startColor.g, startColorVar.g)));
    p.color.b = std::trunc(clampChannel(vary(startColor.b, startColorVar.b)));
    p.color.a = std::trunc(clampChannel(vary(startColor.a, startColorVar.a)));
    p.deltaColor.r = (clampChannel(vary(endColor.r, endColorVar.r)) - p.color.r) / p.timeToLive;
    p.deltaColor.g = (clampChannel(vary(endColor.g, endColorVar.g)) - p.color.g) / p.timeToLive;
    p.deltaColor.b = (clampChannel(vary(endColor.b, endColorVar.b)) - p.color.b) / p.timeToLive;
    p.deltaColor.a = (clampChannel(vary(endColor.a, endColorVar.a)) - p.color.a) / p.timeToLive;

    p.size = std::max(vary(startSize, startSizeVar), 0.0f);
    p.deltaSize = endSize == -1 ? 0.0f : (std::max(vary(endSize, endSizeVar), 0.0f) - p.size) / p.timeToLive;
    p.rotation = vary(startSpin, startSpinVar);
    p.deltaRotation = (vary(endSpin, endSpinVar) - p.rotation) / p.timeToLive;

    p.startPos.x = position.x;
    p.startPos.y = position.y;

    const float a = vary(angle + _nodeRotation, angleVar) * kDegToRad;
    if (emitterMode != 0) {
        p.radius = vary(startRadius, startRadiusVar);
        p.deltaRadius = endRadius == -1 ? 0.0f : (vary(endRadius, endRadiusVar) - p.radius) / p.timeToLive;
        p.angle = a;
        p.degreesPerSecond = vary(rotatePerS, rotatePerSVar) * kDegToRad;
    } else {
        const float v = vary(speed, speedVar);
        p.dir = Vec3(std::cos(a) * v, std::sin(a) * v, p.dir.z * v);
        p.radialAccel = vary(radialAccel, radialAccelVar);
        p.tangentialAccel = vary(tangentialAccel, tangentialAccelVar);
        if (rotationIsDir) {
            p.rotation = std::atan2(p.dir.y, p.dir.x) * kRadToDegNegated;
        }
    }
}

Vec3 ParticleSimulator::placeEmitter(renderer::CustomAssembler* assembler) {
    Quaternion rotation;
    Vec3 euler;
    Vec3 position;
    if (positionType == 0) {
        _nodeProxy->getWorldRotation(rotation);
        rotation.toEuler(&euler);
        _nodeRotation = euler.z;
        const Mat4& world = _nodeProxy->getWorldMatrix();
        position = Vec3(world.m[12], world.m[13], 0);
        assembler->setUseModel(false);
    } else if (positionType == 1) {
        _nodeProxy->getRotation(rotation);
        rotation.toEuler(&euler);
        _nodeRotation = euler.z;
        _nodeProxy->getPosition(position);
        assembler->setUseModel(true);
        renderer::NodeProxy* parent = _nodeProxy->getParent();
        assembler->setCustomWorldMatrix(parent != nullptr ? parent->getWorldMatrix() : Mat4::IDENTITY);
    } else {
        _nodeRotation = 0;
        assembler->setUseModel(true);
        assembler->clearCustomWorldMatrix();
    }
    return position;
}

void ParticleSimulator::emitByTime(float dt, const Vec3& position) {
    // A rate of 0 or below (or NaN) emits nothing; the total is bounded by
    // what one batch can draw, so the loop ends within one frame.
    if (!_active || !(emissionRate > 0)) {
        return;
    }
    const size_t limit = std::min(totalParticles, kMaxParticles);
    if (_particles.size() < limit) {
        const float interval = 1.0f / emissionRate;
        _emitCounter += dt;
        while (_emitCounter > interval) {
            const size_t before = _particles.size();
            emitParticle(position);
            _emitCounter -= interval;
            if (_particles.size() >= limit || _particles.size() == before) {
                break;
            }
        }
    }
    _elapsed += dt;
}

int32_t ParticleSimulator::advanceAndDraw(float dt, middleware::MeshBuffer* mesh) {
    middleware::IOBuffer& vb = mesh->getVB();
    middleware::IOBuffer& ib = mesh->getIB();
    const size_t count = _particles.size();
    // One reservation for the whole batch; a pair switch moves it whole.
    vb.checkSpace(count * 4 * kVertexBytes, true);
    ib.checkSpace(count * 12, true);
    // Storage that could not grow: the particles live on, undrawn.
    const bool canDraw = vb.getCurPos() + count * 4 * kVertexBytes <= vb.getCapacity() &&
                         ib.getCurPos() + count * 12 <= ib.getCapacity();
    const size_t drawn = advance(dt, canDraw);
    if (!canDraw) {
        return 0;
    }
    turnQuads(drawn);
    writeQuads(drawn, vb.getBuffer() + vb.getCurPos(), ib.getBuffer() + ib.getCurPos(),
               static_cast<uint32_t>(vb.getCurPos() / kVertexBytes));
    vb.move(drawn * 4 * kVertexBytes);
    ib.move(drawn * 12);
    return static_cast<int32_t>(drawn * 6);
}

size_t ParticleSimulator::advance(float dt, bool record) {
    const size_t count = _particles.size();
    if (record && _quads.size() < count) {
        _quads.resize(count);
        _sines.resize(count);
        _cosines.resize(count);
    }
    // Copied out: the particles' floats could alias these as far as the
    // compiler knows, and would have them reloaded for every particle.
    const bool radiusMode = emitterMode != 0;
    const bool nodeSpace = positionType == 2;
    const Vec3 pull = gravity;
    const float aspect = aspectRatio;
    const bool wide = aspect > 1;
    Particle** list = _particles.data();
    QuadSource* quads = _quads.data();
    size_t live = count;
    size_t i = 0;
    while (i < live) {
        // Records come back from the pool in any order: fetch ahead.
        if (i + kPrefetchAhead < live) {
            __builtin_prefetch(list[i + kPrefetchAhead], 1);
        }
        Particle& p = *list[i];
        p.timeToLive -= dt;
        if (!(p.timeToLive > 0)) {
            // The last one takes the dead one's place and is looked at next.
            Particle* dead = list[i];
            list[i] = list[live - 1];
            --live;
            ParticlePool::give(dead);
            continue;
        }
        moveParticleBy(p, dt, radiusMode, pull);
        p.color.r = clampChannel(p.color.r + p.deltaColor.r * dt);
        p.color.g = clampChannel(p.color.g + p.deltaColor.g * dt);
        p.color.b = clampChannel(p.color.b + p.deltaColor.b * dt);
        p.color.a = clampChannel(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(p.size + p.deltaSize * dt, 0.0f);
        p.rotation += p.deltaRotation * dt;
        if (record) {
            QuadSource& quad = quads[i];
            quad.x = nodeSpace ? p.pos.x : p.pos.x + p.startPos.x;
            quad.y = nodeSpace ? p.pos.y : p.pos.y + p.startPos.y;
            quad.halfWidth = (wide ? p.size : p.size * aspect) / 2.0f;
            quad.halfHeight = (wide ? p.size / aspect : p.size) / 2.0f;
            quad.turn = p.rotation * -kDegToRad;
            quad.color = channelByte(p.color.r) | channelByte(p.color.g) << 8 | channelByte(p.color.b) << 16 |
                         channelByte(p.color.a) << 24;
        }
        ++i;
    }
    _particles.resize(live);
    return live;
}

void ParticleSimulator::turnQuads(size_t count) {
    // A loop of its own: the sine and cosine of one quad are a long chain,
    // and here the chains of many quads run side by side.
    const QuadSource* quads = _quads.data();
    float* sines = _sines.data();
    float* cosines = _cosines.data();
    for (size_t i = 0; i < count; ++i) {
        // Larger (or non-finite) turns are done by the library when written;
        // here they go in as 0, masked rather than selected so that the loop
        // still vectorises.
        const float turn = quads[i].turn;
        const uint32_t near = 0u - static_cast<uint32_t>(std::fabs(turn) < kParticleNearAngle);
        uint32_t bits = 0;
        std::memcpy(&bits, &turn, 4);
        bits &= near;
        float kept = 0;
        std::memcpy(&kept, &bits, 4);
        particleSinCosNear(kept, &sines[i], &cosines[i]);
    }
}

void ParticleSimulator::writeQuads(size_t count, uint8_t* vertexOut, uint8_t* indexOut, uint32_t vertexIndex) const {
    Float2 cornerUVs[4];
    std::memcpy(cornerUVs, _uvs.data(), sizeof(cornerUVs));
    const QuadSource* quads = _quads.data();
    const float* sines = _sines.data();
    const float* cosines = _cosines.data();
    for (size_t i = 0; i < count; ++i) {
        const QuadSource quad = quads[i];
        // Unturned quads take cos 0 and sin 0 exactly; angles too large for
        // the fast reduction take the library's.
        float cf = 1;
        float sf = 0;
        if (quad.turn != 0) {
            if (std::fabs(quad.turn) < kParticleNearAngle) {
                cf = cosines[i];
                sf = sines[i];
            } else {
                particleSinCos(quad.turn, &sf, &cf);
            }
        }
        const double hw = quad.halfWidth;
        const double hh = quad.halfHeight;
        // Corner (dx, dy) goes to (dx·C - dy·S + p.x, dx·S + dy·C + p.y): x
        // and y side by side, from two shared products up to their signs.
        const Double2 across = Double2{hw, hw} * Double2{cf, sf};
        const Double2 up = Double2{hh, hh} * Double2{sf, -cf};
        const Double2 at = {quad.x, quad.y};
        const Float2 corners[4] = {
            __builtin_convertvector(-across + up + at, Float2),
            __builtin_convertvector(across + up + at, Float2),
            __builtin_convertvector(-across - up + at, Float2),
            __builtin_convertvector(across - up + at, Float2),
        };
        uint8_t* out = vertexOut + i * 4 * kVertexBytes;
        for (int k = 0; k < 4; ++k) {
            std::memcpy(out, &corners[k], 8);
            std::memcpy(out + 8, &cornerUVs[k], 8);
            std::memcpy(out + 16, &quad.color, 4);
            out += kVertexBytes;
        }
        // The two triangles (0, 1, 2) and (1, 3, 2) as two whole words: built
        // from 16-bit halves in memory they would stall the store.
        const uint64_t v0 = static_cast<uint16_t>(vertexIndex);
        const uint64_t v1 = static_cast<uint16_t>(vertexIndex + 1);
        const uint64_t v2 = static_cast<uint16_t>(vertexIndex + 2);
        const uint32_t v3 = static_cast<uint16_t>(vertexIndex + 3);
        const uint64_t firstFour = v0 | v1 << 16 | v2 << 32 | v1 << 48;
        const uint32_t lastTwo = v3 | static_cast<uint32_t>(v2) << 16;
        std::memcpy(indexOut + i * 12, &firstFour, 8);
        std::memcpy(indexOut + i * 12 + 8, &lastTwo, 4);
        vertexIndex += 4;
    }
}

void ParticleSimulator::render(float dt) {
    // A step is never longer than kMaxStep; NaN or a negative step stands still.
    dt = dt > 0 ? std::min(dt, kMaxStep) : 0.0f;
    if (_finished) {
        return;
    }
    if (_nodeProxy == nullptr || _effect == nullptr || _uvs.size() != 8) {
        return;
    }
    // Middleware batches need the assembler that takes their buffers.
    auto* assembler = dynamic_cast<renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    assembler->updateEffect(0, _effect);
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    if (!manager->isRendering()) {
        return;
    }
    middleware::MeshBuffer* mesh = manager->getMeshBuffer(kVertexFormat);
    const Vec3 position = placeEmitter(assembler);
    emitByTime(dt, position);

    if (_active && emissionRate > 0 && duration != -1 && _elapsed > duration && _stopCallback) {
        renderer::NodeProxy* node = _nodeProxy;
        renderer::EffectVariant* effect = _effect;
        // The scripts may drop their last reference inside the callback: this
        // simulator stays until the frame's pool drains.
        retain();
        autorelease();
        Callback callback = _stopCallback;
        callback();
        // What the callback changed (node, effect, coordinates, state) takes
        // effect next frame; this one's batch is not drawn over changed objects.
        if (_finished || _nodeProxy != node || _effect != effect || _uvs.size() != 8 ||
            node->getAssembler() != assembler) {
            return;
        }
    }

    const int32_t indexCount = advanceAndDraw(dt, mesh);
    const size_t batchStart = mesh->getIB().getCurPos() - static_cast<size_t>(indexCount) * 2;
    assembler->updateIABuffer(0, mesh->getVertexBuffer(), mesh->getIndexBuffer());
    assembler->updateIARange(0, static_cast<int32_t>(batchStart / 2), indexCount);

    if (_particles.empty() && !_active && !_primed) {
        _finished = true;
        if (_finishedCallback) {
            retain();
            autorelease();
            Callback callback = _finishedCallback;
            callback();
        }
    }
}

} // namespace keel
