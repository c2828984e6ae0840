#pragma once

// A skeleton renderer's frames without GL: a node with a custom assembler,
// a template effect of one pass that has a "texture" property, three page
// textures (renderer textures never uploaded) and the middleware manager's
// render pass. The vertices and indices are read back from the shared mesh
// buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SkeletonTestSupport.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "renderer/core/Effect.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keeltest {

// A variant of a one-pass effect whose pass has a "texture" property.
inline keel::renderer::EffectVariant* makeTemplateEffect(double hash) {
    using namespace keel::renderer;
    Pass::PropertyMap properties;
    Technique::Parameter texture("texture", Technique::Parameter::Type::TEXTURE_2D, static_cast<Texture*>(nullptr));
    properties.emplace(texture.getHashName(), texture);
    auto* pass = new Pass("spine", properties, keel::ValueMap());
    keel::RefVector<Pass> passes;
    passes.pushBack(pass);
    pass->release();
    auto* technique = new Technique("", passes);
    keel::RefVector<Technique> techniques;
    techniques.pushBack(technique);
    technique->release();
    auto* effect = new Effect();
    effect->init(techniques);
    auto* variant = new EffectVariant(effect);
    effect->release();
    variant->updateHash(hash);
    return variant;
}

// The scene of a frame test; a test fixture sets it up and takes it down.
class FrameScene {
public:
    void setUpScene() {
        node = new keel::renderer::NodeProxy();
        assembler = new keel::renderer::CustomAssembler();
        node->setAssembler(assembler);
        effect = makeTemplateEffect(1);
        for (const char* page : {"white.png", "blue.png", "black.png"}) {
            auto* native = new keel::renderer::Texture2D();
            natives[page] = native;
            pages[page] = wrapTexture(native);
        }
    }

    void tearDownScene() {
        for (keel::Ref* object : kept) {
            object->release();
        }
        spine::SkeletonDataMgr::destroyInstance();
        for (auto& page : pages) {
            page.second->release();
        }
        for (auto& native : natives) {
            native.second->release();
        }
        effect->release();
        assembler->release();
        node->release();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        keel::middleware::MiddlewareManager::destroyInstance();
    }

    // Loads the skeleton under `uuid` and makes a renderer (or animation)
    // of it, bound to the node and the template effect; released at the end.
    template <typename T = spine::SkeletonRenderer>
    T* make(const std::string& json, const std::string& uuid = "frame") {
        const std::string error = loadJsonSkeleton(uuid, json, pages);
        EXPECT_EQ(error, "");
        auto* renderer = new T();
        kept.push_back(renderer);
        renderer->initWithUUID(uuid);
        renderer->bindNodeProxy(node);
        renderer->setEffect(effect);
        return renderer;
    }

    keel::middleware::MiddlewareManager* manager() { return keel::middleware::MiddlewareManager::getInstance(); }
    keel::middleware::MeshBuffer* mesh(int format = 5) { return manager()->getMeshBuffer(format); }
    // One render pass of the manager.
    void frame(float dt = 1.0f / 60) { manager()->render(dt); }

    float vertexFloat(size_t vertex, size_t word, int format = 5) {
        float value = 0;
        std::memcpy(&value, mesh(format)->getVB().getBuffer() + (vertex * format + word) * 4, 4);
        return value;
    }
    uint32_t vertexWord(size_t vertex, size_t word, int format = 5) {
        uint32_t value = 0;
        std::memcpy(&value, mesh(format)->getVB().getBuffer() + (vertex * format + word) * 4, 4);
        return value;
    }
    std::vector<uint16_t> indices(size_t first, size_t count, int format = 5) {
        std::vector<uint16_t> values(count);
        std::memcpy(values.data(), mesh(format)->getIB().getBuffer() + first * 2, count * 2);
        return values;
    }
    size_t vertexCount(int format = 5) { return mesh(format)->getVB().getCurPos() / (format * 4); }
    size_t iaCount() const { return assembler->getIACount(); }
    keel::renderer::InputAssembler* ia(size_t index) const { return assembler->getIA(index); }
    // The texture and a state of the batch effect `index`.
    keel::renderer::Texture* batchTexture(size_t index) {
        keel::renderer::EffectVariant* variant = assembler->getEffect(index);
        const auto* property = variant->getPasses().at(0)->getProperty("texture");
        return property != nullptr ? property->getTexture() : nullptr;
    }
    int32_t batchState(size_t index, int state) {
        return assembler->getEffect(index)->getPasses().at(0)->getState(state);
    }

    keel::renderer::NodeProxy* node = nullptr;
    keel::renderer::CustomAssembler* assembler = nullptr;
    keel::renderer::EffectVariant* effect = nullptr;
    std::map<std::string, keel::renderer::Texture2D*> natives;
    PageTextures pages;
    std::vector<keel::Ref*> kept;
};

class SkeletonFrame : public testing::Test, public FrameScene {
protected:
    void SetUp() override { setUpScene(); }
    void TearDown() override { tearDownScene(); }
};

// The bytes of a colour word: r, g, b, a.
inline std::vector<int> bytesOf(uint32_t word) {
    return {static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>((word >> 16) & 0xFF),
            static_cast<int>(word >> 24)};
}

} // namespace keeltest
