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

template <typename T>
void put(uint8_t*& out, T value) {
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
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

void ParticleSimulator::moveParticle(Particle& p, float dt) const {
    if (emitterMode != 0) {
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
    uint8_t* vertexOut = vb.getBuffer() + vb.getCurPos();
    uint8_t* indexOut = ib.getBuffer() + ib.getCurPos();
    uint32_t vertexIndex = static_cast<uint32_t>(vb.getCurPos() / kVertexBytes);
    int32_t indexCount = 0;
    size_t written = 0;
    const float* uv = _uvs.data();

    size_t i = 0;
    while (i < _particles.size()) {
        // Records come back from the pool in any order: fetch ahead.
        if (i + kPrefetchAhead < _particles.size()) {
            __builtin_prefetch(_particles[i + kPrefetchAhead], 1);
        }
        Particle& p = *_particles[i];
        p.timeToLive -= dt;
        if (!(p.timeToLive > 0)) {
            // The last one takes the dead one's place and is looked at next.
            Particle* dead = _particles[i];
            if (i + 1 != _particles.size()) {
                _particles[i] = _particles.back();
            }
            _particles.pop_back();
            ParticlePool::give(dead);
            continue;
        }
        moveParticle(p, dt);
        p.color.r = clampChannel(p.color.r + p.deltaColor.r * dt);
        p.color.g = clampChannel(p.color.g + p.deltaColor.g * dt);
        p.color.b = clampChannel(p.color.b + p.deltaColor.b * dt);
        p.color.a = clampChannel(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(p.size + p.deltaSize * dt, 0.0f);
        p.rotation += p.deltaRotation * dt;
        ++i;
        if (!canDraw) {
            continue;
        }

        const double px = positionType == 2 ? p.pos.x : p.pos.x + p.startPos.x;
        const double py = positionType == 2 ? p.pos.y : p.pos.y + p.startPos.y;
        float w = 0;
        float h = 0;
        if (aspectRatio > 1) {
            w = p.size;
            h = p.size / aspectRatio;
        } else {
            w = p.size * aspectRatio;
            h = p.size;
        }
        // Unturned quads (most systems do not spin) skip the trigonometry:
        // cos 0 and sin 0 are exactly 1 and 0.
        float cf = 1;
        float sf = 0;
        if (p.rotation != 0) {
            particleSinCos(p.rotation * -kDegToRad, &sf, &cf);
        }
        const double c = cf;
        const double s = sf;
        const double hw = w / 2.0f;
        const double hh = h / 2.0f;
        const uint32_t color = channelByte(p.color.r) | channelByte(p.color.g) << 8 |
                               channelByte(p.color.b) << 16 | channelByte(p.color.a) << 24;
        // Corner (dx, dy) goes to (dx·C - dy·S + p.x, dx·S + dy·C + p.y); the
        // four products are shared by the corners up to their signs.
        const double wc = hw * c;
        const double ws = hw * s;
        const double hs = hh * s;
        const double hc = hh * c;
        const double xs[4] = {-wc + hs, wc + hs, -wc - hs, wc - hs};
        const double ys[4] = {-ws - hc, ws - hc, -ws + hc, ws + hc};
        // Written straight into the reserved storage, one value at a time.
        uint8_t* out = vertexOut + written * 4 * kVertexBytes;
        for (int k = 0; k < 4; ++k) {
            put(out, static_cast<float>(xs[k] + px));
            put(out, static_cast<float>(ys[k] + py));
            put(out, uv[k * 2]);
            put(out, uv[k * 2 + 1]);
            put(out, color);
        }
        const auto first = static_cast<uint16_t>(vertexIndex);
        uint8_t* indexAt = indexOut + written * 12;
        for (const uint16_t offset : {0, 1, 2, 1, 3, 2}) {
            put(indexAt, static_cast<uint16_t>(first + offset));
        }
        ++written;
        vertexIndex += 4;
        indexCount += 6;
    }
    if (canDraw) {
        vb.move(written * 4 * kVertexBytes);
        ib.move(written * 12);
    }
    return indexCount;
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
