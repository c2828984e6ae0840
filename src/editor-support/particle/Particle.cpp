#include "editor-support/particle/Particle.h"

#include <cstdint>
#include <new>
#include <random>

namespace keel {

namespace {

struct FreeList {
    std::vector<Particle*> records;
    ~FreeList() {
        for (Particle* particle : records) {
            delete particle;
        }
    }
};

FreeList& freeList() {
    static FreeList list;
    return list;
}

std::mt19937& randomEngine() {
    // Seeded once with one value from the random device (/dev/urandom).
    static std::mt19937 engine([] {
        try {
            std::random_device device("/dev/urandom");
            return static_cast<std::mt19937::result_type>(device());
        } catch (...) {
            // No random device: the simulation still runs, less random.
            return static_cast<std::mt19937::result_type>(std::random_device::result_type{5489u});
        }
    }());
    return engine;
}

} // namespace

Particle* ParticlePool::take() {
    std::vector<Particle*>& records = freeList().records;
    if (records.empty()) {
        return new (std::nothrow) Particle();
    }
    Particle* particle = records.back();
    records.pop_back();
    particle->pooled = false;
    return particle;
}

void ParticlePool::give(Particle* particle) {
    if (particle == nullptr) {
        return;
    }
    *particle = Particle();
    particle->pooled = true;
    freeList().records.push_back(particle);
}

size_t ParticlePool::freeCount() { return freeList().records.size(); }

float ParticleRandom::symmetric() {
    // u x 2^-32 in single precision (may round to 1), then 2r - 1.
    const float r = static_cast<float>(randomEngine()()) * (1.0f / 4294967296.0f);
    return 2.0f * r - 1.0f;
}

} // namespace keel
