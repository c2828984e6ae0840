/*
 * Shared setup for particle simulator tests. SetUp builds a NodeProxy with a CustomAssembler and
 * an EffectVariant, makes a simulator through makeReadySimulator and enables it. The helpers run
 * frames through the MiddlewareManager singleton and read back the vertex and index bytes it wrote
 * into the mesh buffer. TearDown releases the four objects, clears the current autorelease pool
 * and destroys the manager, so each test starts with a fresh singleton.
 */
#pragma once

// A particle simulator bound to a node with a custom assembler, an effect
// and texture coordinates, registered with the middleware manager; every
// variance zeroed so emission is deterministic.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/particle/ParticleSimulator.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keeltest {

// One (u, v) pair for each of the quad's four corners.
inline const std::vector<float> kQuadUVs = {0, 1, 1, 1, 0, 0, 1, 0};

// A simulator ready to draw: node, custom assembler, effect, 8 uvs, no variance.
inline keel::ParticleSimulator* makeReadySimulator(keel::renderer::NodeProxy* node,
                                                   keel::renderer::EffectVariant* effect) {
    // Returned with the reference from new; the fixture gives it up with release().
    auto* simulator = new keel::ParticleSimulator();
    simulator->bindNodeProxy(node);
    simulator->setEffect(effect);
    simulator->updateUVs(kQuadUVs);
    // Zero variance and equal white start and end colors keep every particle's color constant over
    // its life.
    simulator->setStartColorVar(0, 0, 0, 0);
    simulator->setEndColorVar(0, 0, 0, 0);
    simulator->setStartColor(255, 255, 255, 255);
    simulator->setEndColor(255, 255, 255, 255);
    return simulator;
}

class ParticleFixture : public testing::Test {
protected:
    void SetUp() override {
        node = new keel::renderer::NodeProxy();
        assembler = new keel::renderer::CustomAssembler();
        node->setAssembler(assembler);
        effect = new keel::renderer::EffectVariant();
        simulator = makeReadySimulator(node, effect);
        // Enabled last, once node, effect and uvs are all set.
        simulator->onEnable();
    }
    void TearDown() override {
        simulator->release();
        assembler->release();
        effect->release();
        node->release();
        // Clears autoreleased objects before the manager is destroyed.
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }

    keel::middleware::MiddlewareManager* manager() { return keel::middleware::MiddlewareManager::getInstance(); }
    keel::middleware::MeshBuffer* mesh() { return manager()->getMeshBuffer(5); }
    // One render pass of the manager.
    void frame(float dt = 0.0333f) { manager()->render(dt); }
    // Returns -1 when the assembler has no input assembler at index 0, so "nothing drawn" differs
    // from a zero index count.
    int32_t drawnIndices() const { return assembler->getIA(0) != nullptr ? assembler->getIA(0)->getCount() : -1; }
    // Vertex word `word` (0-4) of vertex `vertex` written this frame.
    float vertexFloat(size_t vertex, size_t word) {
        float value = 0;
        // Each vertex takes 20 bytes: four floats, then a 4-byte color at offset 16. For example,
        // vertex 2, word 1 starts at byte 44.
        std::memcpy(&value, mesh()->getVB().getBuffer() + vertex * 20 + word * 4, 4);
        return value;
    }
    uint32_t vertexColor(size_t vertex) {
        uint32_t value = 0;
        std::memcpy(&value, mesh()->getVB().getBuffer() + vertex * 20 + 16, 4);
        return value;
    }
    // firstByte is a byte offset into the index buffer, while count is in 16-bit indices.
    std::vector<uint16_t> indices(size_t firstByte, size_t count) {
        std::vector<uint16_t> values(count);
        std::memcpy(values.data(), mesh()->getIB().getBuffer() + firstByte, count * 2);
        return values;
    }

    keel::renderer::NodeProxy* node = nullptr;
    keel::renderer::CustomAssembler* assembler = nullptr;
    keel::renderer::EffectVariant* effect = nullptr;
    keel::ParticleSimulator* simulator = nullptr;
};

} // namespace keeltest
