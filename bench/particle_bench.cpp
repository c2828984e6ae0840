// 10,000 live particles simulated and written per frame by one simulator in
// the middleware manager's render pass (no device: the upload is not timed),
// in gravity and radius mode, and in a steady state where particles die and
// are emitted every frame. Beside them the plainest loop that moves the same
// particles and writes the same quads into a plain array: the physical limit.
// The counter "per_particle" is the time per particle of a frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/particle/ParticleSimulator.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace {

using keel::ParticleSimulator;

constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 60;

void perParticle(benchmark::State& state) {
    state.counters["per_particle"] =
        benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Scene {
    Scene() {
        node = new keel::renderer::NodeProxy();
        assembler = new keel::renderer::CustomAssembler();
        node->setAssembler(assembler);
        effect = new keel::renderer::EffectVariant();
        simulator = new ParticleSimulator();
        simulator->bindNodeProxy(node);
        simulator->setEffect(effect);
        simulator->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
        simulator->setGravity(0, -100, 0);
        simulator->speed = 100;
        simulator->speedVar = 50;
        simulator->angle = 90;
        simulator->angleVar = 30;
        simulator->startSize = 8;
        simulator->startSizeVar = 4;
        simulator->endSize = 2;
        simulator->startSpin = 0;
        simulator->endSpin = 360;
        simulator->radialAccel = 10;
        simulator->tangentialAccel = 5;
        simulator->startRadius = 100;
        simulator->endRadius = 10;
        simulator->rotatePerS = 90;
        simulator->onEnable();
    }
    ~Scene() {
        simulator->release();
        effect->release();
        assembler->release();
        node->release();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }
    void fill(float life) {
        simulator->life = life;
        for (int i = 0; i < kParticles; ++i) {
            simulator->emitParticle(keel::Vec3(0, 0, 0));
        }
    }
    void frame() { keel::middleware::MiddlewareManager::getInstance()->render(kStep); }

    keel::renderer::NodeProxy* node = nullptr;
    keel::renderer::CustomAssembler* assembler = nullptr;
    keel::renderer::EffectVariant* effect = nullptr;
    ParticleSimulator* simulator = nullptr;
};

// 10,000 live particles with ten-second lives, born anew (untimed) every
// 300 frames so angles and positions stay those of a real system. First
// argument 0: gravity mode, 1: radius mode; second: 1 when the quads spin.
void BM_SimulatorFrame(benchmark::State& state) {
    Scene scene;
    scene.simulator->emitterMode = static_cast<int32_t>(state.range(0));
    scene.simulator->endSpin = state.range(1) != 0 ? 360.0f : 0.0f;
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 300 == 0) {
            state.PauseTiming();
            scene.simulator->reset();
            scene.fill(10);
            state.ResumeTiming();
        }
        scene.frame();
    }
    if (scene.simulator->getParticleCount() != kParticles) {
        state.SkipWithError("particles died");
    }
    perParticle(state);
}
BENCHMARK(BM_SimulatorFrame)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

// A steady state: one-second lives, 10,000 emitted per second, ~167 dying
// and born each frame.
void BM_SimulatorSteadyState(benchmark::State& state) {
    Scene scene;
    scene.simulator->emissionRate = kParticles;
    scene.simulator->totalParticles = kParticles;
    scene.simulator->life = 1;
    scene.simulator->lifeVar = 0.1f;
    scene.simulator->reset();
    for (int i = 0; i < 120; ++i) {
        scene.frame();
    }
    for (auto _ : state) {
        scene.frame();
    }
    perParticle(state);
}
BENCHMARK(BM_SimulatorSteadyState);

// The same motion (gravity with radial and tangential acceleration, colour,
// size, spin) and the same quads, written into a plain array.
void BM_PlainLoop(benchmark::State& state) {
    struct Plain {
        float x, y, dx, dy, r, g, b, a, dr, dg, db, da, size, dsize, rotation, drotation, radial, tangential;
    };
    std::vector<Plain> particles(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        const float angle = static_cast<float>(i) * 0.001f;
        particles[i] = {0, 0, std::cos(angle) * 100, std::sin(angle) * 100, 255, 255, 255, 255, -1, -1, -1, -1,
                        8, -1, 0, 360, 10, 5};
    }
    std::vector<float> vertices(kParticles * 20);
    std::vector<uint16_t> indices(kParticles * 6);
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    for (auto _ : state) {
        float* v = vertices.data();
        uint16_t* ix = indices.data();
        for (int i = 0; i < kParticles; ++i) {
            Plain& p = particles[i];
            float rx = 0, ry = 0;
            if (p.x != 0 || p.y != 0) {
                const float inv = 1.0f / std::sqrt(p.x * p.x + p.y * p.y);
                rx = p.x * inv;
                ry = p.y * inv;
            }
            p.dx += (rx * p.radial - ry * p.tangential) * kStep;
            p.dy += (ry * p.radial + rx * p.tangential - 100) * kStep;
            p.x += p.dx * kStep;
            p.y += p.dy * kStep;
            p.r += p.dr * kStep;
            p.g += p.dg * kStep;
            p.b += p.db * kStep;
            p.a += p.da * kStep;
            p.size += p.dsize * kStep;
            p.rotation += p.drotation * kStep;
            const float theta = p.rotation * -0.01745329f;
            const float c = std::cos(theta), s = std::sin(theta), h = p.size / 2;
            const uint32_t color = static_cast<uint32_t>(p.r) | static_cast<uint32_t>(p.g) << 8 |
                                   static_cast<uint32_t>(p.b) << 16 | static_cast<uint32_t>(p.a) << 24;
            const float corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
            for (int k = 0; k < 4; ++k) {
                v[0] = corners[k][0] * c - corners[k][1] * s + p.x;
                v[1] = corners[k][0] * s + corners[k][1] * c + p.y;
                v[2] = uv[k * 2];
                v[3] = uv[k * 2 + 1];
                std::memcpy(&v[4], &color, 4);
                v += 5;
            }
            const auto first = static_cast<uint16_t>(i * 4);
            const uint16_t quad[6] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                      static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3),
                                      static_cast<uint16_t>(first + 2)};
            std::memcpy(ix, quad, sizeof(quad));
            ix += 6;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    perParticle(state);
}
BENCHMARK(BM_PlainLoop);

} // namespace
