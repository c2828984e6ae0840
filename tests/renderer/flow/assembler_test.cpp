// Assemblers and the model batcher over script-built geometry in plain
// buffers, without GL: the batcher's CPU mesh buffers and the models it
// lists in the scene are what a draw would use.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "renderer/core/Model.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/scene/assembler/Particle3DAssembler.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/scene/assembler/SlicedSprite.h"
#include "renderer/scene/assembler/TiledMapAssembler.h"
#include "renderer/support/NodeMemory.h"
#include "renderer/support/SpriteGeometry.h"

namespace {

using namespace keel::renderer;
using keeltest::meshX;
using keeltest::meshY;
using keeltest::quadIndices;
using keeltest::SpriteGeometry;

class AssemblerTest : public testing::Test {
protected:
    // The flow is built over scene, so every model the batcher produces shows up in
    // scene.getModels(). The effect's reference is released in the destructor.
    AssemblerTest() : flow(nullptr, &scene, nullptr) { effect = keeltest::makeSpriteEffect(1); }
    ~AssemblerTest() override {
        // Releases the assemblers before the effect they were given.
        for (AssemblerBase* assembler : assemblers) {
            assembler->release();
        }
        effect->release();
    }

    // Kept until the end of the test; attached to the node.
    template <typename T> T* attach(NodeProxy* node, T* assembler) {
        // The reference that new returned is kept here and released in the destructor.
        assemblers.push_back(assembler);
        node->setAssembler(assembler);
        return assembler;
    }
    // The batcher's mesh buffer for the sprite format. Sprite tests read vertex positions back
    // from it after a render.
    MeshBuffer* buffer() { return flow.getModelBatcher()->getBuffer(keeltest::spriteFormat()); }
    const std::vector<Model*>& models() { return scene.getModels(); }

    Scene scene;
    RenderFlow flow;
    keeltest::NodeScene nodes{1, 32};
    EffectVariant* effect = nullptr;
    std::vector<AssemblerBase*> assemblers;
};

TEST_F(AssemblerTest, SimpleSpriteCornersAreInWorldSpace) {
    NodeProxy* node = nodes.node(0, 0);
    nodes.setPosition(node, 5, 5);
    // The local rect runs from (0,0) to (10,20). With the node at (5,5), the corners become (5,5),
    // (15,5), (5,25) and (15,25).
    SpriteGeometry quad(4, quadIndices(), {0, 0, 10, 20});
    quad.attach(attach(node, new SimpleSprite2D()), effect);
    flow.render(node, 0);

    const float expected[4][2] = {{5, 5}, {15, 5}, {5, 25}, {15, 25}};
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(meshX(buffer(), v), expected[v][0]) << v;
        EXPECT_EQ(meshY(buffer(), v), expected[v][1]) << v;
        // Written into the scripts' array too.
        EXPECT_EQ(quad.x(v), expected[v][0]) << v;
    }
    ASSERT_EQ(models().size(), 1u);
    // Six indices: the two triangles of the quad.
    EXPECT_EQ(models()[0]->getInputAssembler().getCount(), 6);
    // Rendering clears the vertices-dirty flag on the geometry.
    EXPECT_EQ(quad.dirty & AssemblerBase::VERTICES_DIRTY, 0u);
}

TEST_F(AssemblerTest, SlicedSpriteFillsItsGrid) {
    NodeProxy* node = nodes.node(0, 0);
    // Sixteen grid vertices are built from the x/y pairs (0,0), (2,1), (8,9), (10,10). Vertex 5 is
    // row 1, column 1, giving (2,1). Vertex 15 is row 3, column 3, giving (10,10).
    SpriteGeometry grid(16, keeltest::slicedIndices(), {0, 0, 2, 1, 8, 9, 10, 10});
    grid.attach(attach(node, new SlicedSprite2D()), effect);
    flow.render(node, 0);
    EXPECT_EQ(meshX(buffer(), 5), 2.0f);
    EXPECT_EQ(meshY(buffer(), 5), 1.0f);
    EXPECT_EQ(meshX(buffer(), 15), 10.0f);
    EXPECT_EQ(meshY(buffer(), 15), 10.0f);
    // Nine grid cells at 6 indices each make 54.
    EXPECT_EQ(buffer()->getIndexOffset(), 54u);
}

TEST_F(AssemblerTest, SpriteVerticesAreComputedOnlyWhenSomethingChanged) {
    NodeProxy* node = nodes.node(0, 0);
    nodes.setPosition(node, 5, 0);
    SpriteGeometry quad(4, quadIndices(), {0, 0, 1, 1});
    quad.attach(attach(node, new SimpleSprite2D()), effect);
    flow.render(node, 0);
    // Writes straight into the scripts' array. Nothing is marked dirty, so the second render
    // copies 999 unchanged instead of recomputing it.
    quad.setPosition(0, 999, 0);
    flow.render(node, 0);
    EXPECT_EQ(meshX(buffer(), 0), 999.0f);
    // Only the opacity changed: the vertices are computed again.
    nodes.opacity(node) = 200;
    nodes.dirty(node) |= NodeProxy::DIRTY_OPACITY;
    flow.render(node, 0);
    // Recomputed from local x 0 plus the node's x of 5.
    EXPECT_EQ(meshX(buffer(), 0), 5.0f);
}

TEST_F(AssemblerTest, BatchesBreakOnCullingMaskModelMatrixAndEffect) {
    EffectVariant* other = keeltest::makeSpriteEffect(2);
    NodeProxy* root = nodes.node(0, 0);
    std::vector<std::unique_ptr<SpriteGeometry>> quads;
    for (size_t i = 0; i < 5; ++i) {
        NodeProxy* node = nodes.node(0, i + 1, root);
        nodes.setPosition(node, static_cast<float>(i), 0);
        quads.emplace_back(new SpriteGeometry(4, quadIndices(), {0, 0, 1, 1}));
        auto* assembler = attach(node, new Assembler());
        quads.back()->attach(assembler, i == 4 ? other : effect);
        if (i == 2) {
            // Quad 2 gets its own culling mask, quad 3 uses a model matrix and quad 4 uses another
            // effect. Quads 0 and 1 share everything, so they form a single batch.
            nodes.unit(0).cullingMask(node->getIndex()) = 2;
        }
        if (i == 3) {
            assembler->setUseModel(true);
        }
    }
    flow.render(root, 0);
    other->release();

    ASSERT_EQ(models().size(), 4u);
    // Batch 0 is quads 0 and 1 at 12 indices. Each of the other three batches holds one quad.
    const int32_t counts[] = {12, 6, 6, 6};
    const int32_t masks[] = {-1, 2, -1, -1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(models()[i]->getInputAssembler().getCount(), counts[i]) << i;
        EXPECT_EQ(models()[i]->cullingMask, masks[i]) << i;
    }
    // The model-matrix batch: the node's matrix, positions as given.
    EXPECT_EQ(models()[2]->worldMatrix.m[12], 3.0f);
    EXPECT_NE(models()[2]->getNode(), nullptr);
    EXPECT_EQ(models()[0]->getNode(), nullptr);
    // Vertex 8 is quad 2's first corner, in world space at x 2. Vertex 12 is quad 3's first
    // corner, kept local at 0 because its translation sits in the model matrix. Vertex 16 is quad
    // 4's first corner, at 4.
    EXPECT_EQ(meshX(buffer(), 8), 2.0f);
    EXPECT_EQ(meshX(buffer(), 12), 0.0f);
    EXPECT_EQ(meshX(buffer(), 16), 4.0f);
}

TEST_F(AssemblerTest, EveryChildIsDrawnInOrderWhateverTheirCount) {
    // Counts on both sides of the places ahead at which the traversal asks
    // for the next children's data; every third child has no assembler.
    for (size_t count : {0, 1, 4, 5, 8, 9, 20}) {
        keeltest::NodeScene tree(1, 32);
        NodeProxy* root = tree.node(0, 0);
        std::vector<std::unique_ptr<SpriteGeometry>> quads;
        std::vector<float> drawnAt;
        // Take count 5 as an example: children 0, 1, 3 and 4 get quads at x 0, 2, 6 and 8, and
        // child 2 is skipped. All of them land in one model of 24 indices.
        for (size_t i = 0; i < count; ++i) {
            NodeProxy* node = tree.node(0, i + 1, root);
            tree.setPosition(node, static_cast<float>(i * 2), 0);
            if (i % 3 == 2) {
                continue;
            }
            quads.emplace_back(new SpriteGeometry(4, quadIndices(), {0, 0, 1, 1}));
            quads.back()->attach(attach(node, new SimpleSprite2D()), effect);
            drawnAt.push_back(static_cast<float>(i * 2));
        }
        // The flow is reused across counts, and the per-count size check relies on models()
        // holding only the latest render's models.
        flow.render(root, 0);
        if (drawnAt.empty()) {
            EXPECT_TRUE(models().empty()) << count;
            continue;
        }
        ASSERT_EQ(models().size(), 1u) << count;
        EXPECT_EQ(models()[0]->getInputAssembler().getCount(), static_cast<int32_t>(6 * drawnAt.size())) << count;
        for (size_t k = 0; k < drawnAt.size(); ++k) {
            // Quad k occupies vertices 4k to 4k+3. Its first two corners are at its x and at x +
            // 1, because the quad is 1 wide.
            EXPECT_EQ(meshX(buffer(), 4 * k), drawnAt[k]) << count << " " << k;
            EXPECT_EQ(meshX(buffer(), 4 * k + 1), drawnAt[k] + 1) << count << " " << k;
        }
    }
}

TEST_F(AssemblerTest, EmptyFrameMakesNoModel) {
    NodeProxy* root = nodes.node(0, 0);
    flow.render(root, 0);
    EXPECT_TRUE(models().empty());
    // The batcher counts no model either, not just the scene.
    EXPECT_EQ(flow.getModelBatcher()->getModelCount(), 0);
}

TEST_F(AssemblerTest, RecordsChooseMeshesAndRanges) {
    NodeProxy* node = nodes.node(0, 0);
    nodes.setPosition(node, 100, 0);
    // Three meshes whose vertices sit at x = 10 k, each with uv (0.5, 0.25).
    std::vector<std::unique_ptr<SpriteGeometry>> meshes;
    auto* list = new RenderDataList();
    for (size_t k = 0; k < 3; ++k) {
        meshes.emplace_back(new SpriteGeometry(5, {0, 1, 2}));
        for (size_t v = 0; v < 5; ++v) {
            meshes.back()->setPosition(v, static_cast<float>(10 * k), 0);
            meshes.back()->setUv(v, 0.5f, 0.25f);
        }
        // Each record gets 100 vertex bytes, which is 5 vertices at 20 bytes each, and 6 index
        // bytes, which is the three uint16 indices.
        list->updateMeshMemory(k, meshes.back()->vertices.data(), 100, meshes.back()->indices.data(), 6);
    }
    auto* assembler = attach(node, new Assembler());
    assembler->setVertexFormat(keeltest::spriteFormat());
    assembler->setRenderDataList(list);
    // The list is used by the render below, so the assembler must hold its own reference to it.
    list->release();
    for (size_t i = 0; i < 3; ++i) {
        assembler->updateEffect(i, effect);
    }
    flow.render(node, 0);
    // Every vertex of a 100-byte mesh: 5 per record; record 2 reads mesh 2.
    EXPECT_EQ(buffer()->getVertexOffset(), 15u);
    // Vertex 10 is record 2's first vertex: mesh x 20 plus the node's x of 100.
    EXPECT_EQ(meshX(buffer(), 10), 120.0f);
    // The float after the 2D position is the uv, kept.
    EXPECT_EQ(buffer()->getVertexData()[10 * 5 + 2], 0.5f);

    // Record 2 now reads mesh 0, whose x is 0. With a model matrix the node's 100 no longer goes
    // into the vertices, so x stays 0.
    assembler->updateMeshIndex(2, 0);
    assembler->setUseModel(true);
    flow.render(node, 0);
    EXPECT_EQ(meshX(buffer(), 10), 0.0f);
}

TEST_F(AssemblerTest, OpacityGoesIntoTheVertexColours) {
    struct Case {
        int32_t blendSrc;
        uint8_t expected[4];
    };
    // Opacity is 128 on the colour (200, 100, 50, 255). With GL_ONE every channel is scaled by
    // 128/255, giving 100, 50, 25, 128. With GL_SRC_ALPHA only alpha is scaled, to 128.
    const Case cases[] = {{GL_ONE, {100, 50, 25, 128}}, {GL_SRC_ALPHA, {200, 100, 50, 128}}};
    for (const Case& c : cases) {
        keeltest::NodeScene scene1(1, 2);
        NodeProxy* node = scene1.node(0, 0);
        scene1.opacity(node) = 128;
        EffectVariant* blended = keeltest::makeSpriteEffect(3, c.blendSrc);
        SpriteGeometry quad(4, quadIndices(), {0, 0, 1, 1});
        for (size_t v = 0; v < 4; ++v) {
            quad.setColor(v, 200, 100, 50, 255);
        }
        quad.attach(attach(node, new SimpleSprite2D()), blended);
        // The assembler now has the effect, so the test drops its own reference at once.
        blended->release();
        flow.render(node, 0);
        const uint8_t* color = quad.color(3);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(color[i], c.expected[i]) << c.blendSrc << " channel " << i;
        }
        EXPECT_EQ(quad.dirty & AssemblerBase::OPACITY_DIRTY, 0u);
        // Detaches the assembler before scene1 goes away, while the flow lives on into the next
        // case.
        node->clearAssembler();
    }
}

TEST_F(AssemblerTest, RangesOutsideTheArraysAreSkipped) {
    struct Case {
        const char* name;
        size_t vertices;
        std::vector<uint16_t> indices;
        std::vector<float> local;
        std::function<Assembler*(SpriteGeometry&)> make;
    };
    const auto plain = [](std::function<void(Assembler*)> setup) {
        return [setup](SpriteGeometry&) {
            auto* assembler = new Assembler();
            setup(assembler);
            return assembler;
        };
    };
    const auto sprite = [](SpriteGeometry&) { return new SimpleSprite2D(); };
    // Each case breaks one shape rule. Examples: vertex range 2 + 4 passes 4 vertices, index range
    // 3 + 6 passes 6 indices, index 9 is not among 4 vertices, and 70000 vertices exceed one draw.
    // Sprites need 4 vertices, 6 indices below 4 and 4 local floats. Sliced sprites need 16
    // vertices and 8 local floats.
    const Case cases[] = {
        {"vertices past the end", 4, quadIndices(), {}, plain([](Assembler* a) { a->updateVerticesRange(0, 2, 4); })},
        {"indices past the end", 4, quadIndices(), {}, plain([](Assembler* a) { a->updateIndicesRange(0, 3, 6); })},
        {"negative start", 4, quadIndices(), {}, plain([](Assembler* a) { a->updateVerticesRange(0, -1, 2); })},
        {"index outside the range", 4, {0, 1, 2, 1, 3, 9}, {}, plain([](Assembler*) {})},
        {"index before the range", 4, {0, 1, 2}, {}, plain([](Assembler* a) { a->updateVerticesRange(0, 1, 3); })},
        {"more than a draw holds", 70000, {}, {}, plain([](Assembler*) {})},
        {"sprite of three vertices", 3, quadIndices(), {0, 0, 1, 1}, sprite},
        {"sprite of five indices", 4, {0, 1, 2, 1, 3}, {0, 0, 1, 1}, sprite},
        {"sprite index past its quad", 4, {0, 1, 2, 1, 3, 4}, {0, 0, 1, 1}, sprite},
        {"sprite of three local floats", 4, quadIndices(), {0, 0, 1}, sprite},
        {"sliced sprite of twelve vertices", 12, keeltest::slicedIndices(), {0, 0, 1, 1, 2, 2, 3, 3},
         [](SpriteGeometry&) { return new SlicedSprite2D(); }},
        {"sliced sprite of seven local floats", 16, keeltest::slicedIndices(), {0, 0, 1, 1, 2, 2, 3},
         [](SpriteGeometry&) { return new SlicedSprite3D(); }},
    };
    NodeProxy* root = nodes.node(0, 0);
    for (const Case& c : cases) {
        SpriteGeometry geometry(c.vertices, c.indices, c.local);
        Assembler* assembler = c.make(geometry);
        // Sprite assemblers take a different attach overload, so the concrete kind is checked
        // first.
        if (auto* spriteAssembler = dynamic_cast<AssemblerSprite*>(assembler)) {
            geometry.attach(spriteAssembler, effect);
        } else {
            geometry.attach(assembler, effect);
        }
        root->setAssembler(assembler);
        // Only the node's hold keeps the assembler alive through the renders.
        assembler->release();
        testing::internal::CaptureStdout();
        // Two renders, so the log can show the skip being reported only once.
        flow.render(root, 0);
        flow.render(root, 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(models().empty()) << c.name;
        // No index from a skipped assembler reached the batcher's buffer.
        EXPECT_EQ(buffer()->getIndexOffset(), 0u) << c.name;
        EXPECT_NE(log.find("skipped"), std::string::npos) << c.name;
        // Once, not every frame.
        EXPECT_EQ(log.find("skipped"), log.rfind("skipped")) << c.name;
        root->clearAssembler();
    }
}

TEST_F(AssemblerTest, RecordAndMeshIndicesFromTheScriptsAreCapped) {
    // An index from the scripts never makes a list allocate without bound.
    auto* assembler = new Assembler();
    assemblers.push_back(assembler);
    auto* list = new RenderDataList();
    uint8_t bytes[20] = {};
    testing::internal::CaptureStdout();
    // kMaxRecords is one past the last valid record index. The other calls go further, up to
    // SIZE_MAX.
    assembler->updateEffect(Assembler::kMaxRecords, effect);
    assembler->updateMeshIndex(SIZE_MAX, 0);
    assembler->updateVerticesRange(Assembler::kMaxRecords + 1, 0, 4);
    assembler->updateIndicesRange(SIZE_MAX / 2, 0, 6);
    EXPECT_FALSE(list->updateMeshMemory(RenderDataList::kMaxMeshes, bytes, 20, bytes, 2));
    const std::string log = testing::internal::GetCapturedStdout();
    // No refused index grew either list.
    EXPECT_EQ(assembler->getIARenderDataCount(), 0u);
    EXPECT_EQ(list->getMeshCount(), 0u);
    EXPECT_NE(log.find("refused"), std::string::npos);
    // The last index allowed still works.
    assembler->updateEffect(Assembler::kMaxRecords - 1, effect);
    // Record kMaxRecords - 1 brings the count to exactly kMaxRecords.
    EXPECT_EQ(assembler->getIARenderDataCount(), Assembler::kMaxRecords);
    EXPECT_TRUE(list->updateMeshMemory(RenderDataList::kMaxMeshes - 1, bytes, 20, bytes, 2));
    EXPECT_EQ(list->getMeshCount(), RenderDataList::kMaxMeshes);
    list->release();
}

TEST_F(AssemblerTest, FormatsFoundByAddressAreKeptAlive) {
    // Position and byte colour: 12 bytes.
    auto* format = new VertexFormat({{"a_position", 2, GL_FLOAT, false}, {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    auto* assembler = new Assembler();
    assemblers.push_back(assembler);
    assembler->setVertexFormat(format);
    MeshBuffer* buffer = flow.getModelBatcher()->getBuffer(format);
    // Three references: from new, from the assembler and from the batcher's buffer.
    EXPECT_EQ(format->getReferenceCount(), 3);
    format->release();
    assembler->setVertexFormat(nullptr);
    // The batcher's buffer keeps it: no other format can take its address.
    EXPECT_EQ(format->getReferenceCount(), 1);
    EXPECT_EQ(buffer->getBytesPerVertex(), 12u);
    // Looking the format up by the same address returns the same buffer.
    EXPECT_EQ(flow.getModelBatcher()->getBuffer(format), buffer);
}

TEST_F(AssemblerTest, FormatsWhoseSizesWouldWrapNeverReachTheVertices) {
    // Counted in 32 bits, the first is a 4-byte vertex with a_position
    // 0xFFFFFFFC bytes in, the second a 4-byte vertex with a_color 4 GiB in.
    const std::vector<VertexFormat::Info> layouts[] = {
        {{"pad", 0x3FFFFFFF, GL_FLOAT, false}, {"a_position", 2, GL_FLOAT, false}},
        {{"a_position", 2, GL_FLOAT, false},
         {"pad", 0xFFFFFFF8, GL_UNSIGNED_BYTE, false},
         {"a_color", 4, GL_UNSIGNED_BYTE, true}},
    };
    // Each vertex-format layout is tried with a plain, a simple-sprite and a sliced-sprite
    // assembler.
    const std::function<Assembler*()> kinds[] = {
        [] { return new Assembler(); },
        [] { return new SimpleSprite2D(); },
        [] { return new SlicedSprite3D(); },
    };
    for (const auto& layout : layouts) {
        for (const auto& make : kinds) {
            // A new node each time: its opacity is applied in its first frame.
            keeltest::NodeScene scene1(1, 2);
            NodeProxy* node = scene1.node(0, 0);
            scene1.opacity(node) = 100;
            SpriteGeometry geometry(16, quadIndices(), {0, 0, 1, 1, 2, 2, 3, 3});
            Assembler* assembler = make();
            if (auto* sprite = dynamic_cast<AssemblerSprite*>(assembler)) {
                geometry.attach(sprite, effect);
            } else {
                geometry.attach(assembler, effect);
            }
            node->setAssembler(assembler);
            assembler->release();
            auto* format = new VertexFormat(layout);
            testing::internal::CaptureStdout();
            assembler->setVertexFormat(format);
            // Released right after setVertexFormat. A refused format is therefore freed, and the
            // assembler is left holding none.
            format->release();
            flow.render(node, 0);
            // The refusal message is captured only to keep it out of the test output.
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(assembler->getVertexFormat(), nullptr);
            EXPECT_TRUE(models().empty());
            node->clearAssembler();
        }
    }
}

TEST_F(AssemblerTest, MeshBufferPagesNeverWrapTheIndices) {
    ModelBatcher* batcher = flow.getModelBatcher();
    batcher->startBatch();
    MeshBuffer* mesh = buffer();
    MeshBuffer::OffsetInfo offsets;
    const uint32_t initial = mesh->getVertexDataCapacity();
    ASSERT_TRUE(mesh->request(40000, 6, &offsets));
    // 40000 vertices exceed the initial capacity, which grows fourfold.
    EXPECT_EQ(mesh->getVertexDataCapacity(), initial * 4);
    ASSERT_TRUE(mesh->request(25000, 6, &offsets));
    // 40000 + 25000 = 65000 vertices, still in the first page.
    EXPECT_EQ(offsets.vertexOffset, 40000u);
    EXPECT_EQ(mesh->getPageCount(), 1u);
    // 65,536 vertices in one page: the next pair.
    ASSERT_TRUE(mesh->request(536, 6, &offsets));
    EXPECT_EQ(offsets.vertexOffset, 0u);
    EXPECT_EQ(offsets.byteOffset, 0u);
    EXPECT_EQ(mesh->getArrayOffset(), 1u);
    EXPECT_EQ(mesh->getPageCount(), 2u);
    testing::internal::CaptureStdout();
    // One request of 65536 vertices is refused and logged, and the buffer's offset stays at 536.
    EXPECT_FALSE(mesh->request(65536, 0, &offsets));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("65536 vertices"), std::string::npos);
    EXPECT_EQ(mesh->getVertexOffset(), 536u);
    // The next frame starts at the first pair again and keeps the second.
    batcher->terminateBatch();
    batcher->startBatch();
    EXPECT_EQ(mesh->getArrayOffset(), 0u);
    EXPECT_EQ(mesh->getPageCount(), 2u);
}

TEST_F(AssemblerTest, CustomAssemblerInputAssemblersAndEffects) {
    auto* custom = new CustomAssembler();
    assemblers.push_back(custom);
    custom->updateEffect(0, effect);
    custom->updateEffect(1, effect);
    testing::internal::CaptureStdout();
    custom->updateEffect(5, effect);
    // adjustIA(2) is refused here. Later, once ranges 0 to 2 exist, adjustIA(3) succeeds and
    // brings the count to 4.
    EXPECT_EQ(custom->adjustIA(2), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("CustomAssembler:updateEffect index:5 out of range"), std::string::npos);
    EXPECT_NE(log.find("CustomAssembler:updateIA index:2 is out of range"), std::string::npos);
    EXPECT_EQ(custom->getEffects().size(), 2u);
    custom->updateEffect(2, effect);
    for (size_t i = 0; i < 3; ++i) {
        custom->updateIARange(i, 0, 6);
    }
    EXPECT_NE(custom->adjustIA(3), nullptr);
    EXPECT_EQ(custom->getIACount(), 4u);
    // reset empties the input assemblers, so ranges 0 to 2 are set again before the render.
    custom->reset();
    EXPECT_EQ(custom->getIACount(), 0u);
    for (size_t i = 0; i < 3; ++i) {
        custom->updateIARange(i, 0, 6);
    }

    NodeProxy* node = nodes.node(0, 0);
    node->setAssembler(custom);
    flow.render(node, 0);
    // Every further input assembler opens a batch of its own.
    EXPECT_EQ(models().size(), 3u);
}

// Notes each record as it is filled.
class LoggingTiledMap : public TiledMapAssembler {
public:
    explicit LoggingTiledMap(std::vector<std::string>* log) : _log(log) {}
    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override {
        // Logs the record before the base class fills it, so the log shows where children fall
        // between records.
        _log->push_back("record" + std::to_string(index));
        TiledMapAssembler::fillBuffers(node, batcher, index);
    }

private:
    std::vector<std::string>* _log;
};

class NamedAssembler : public AssemblerBase {
public:
    NamedAssembler(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    // Logs only its name, marking when the traversal reached this node.
    void handle(NodeProxy*, ModelBatcher*, Scene*) override { _log->push_back(_name); }

private:
    std::string _name;
    std::vector<std::string>* _log;
};

TEST_F(AssemblerTest, TiledMapDrawsChildrenBetweenItsRecords) {
    std::vector<std::string> log;
    NodeProxy* map = nodes.node(0, 0);
    NodeProxy* first = nodes.node(0, 1, map, "k0");
    NodeProxy* last = nodes.node(0, 2, map, "k2");
    attach(first, new NamedAssembler("k0", &log));
    attach(last, new NamedAssembler("k2", &log));
    SpriteGeometry tiles(4, quadIndices());
    auto* tiled = attach(map, new LoggingTiledMap(&log));
    tiles.attach(tiled, effect);
    tiled->updateEffect(1, effect);
    tiled->updateMeshIndex(1, 0);
    // Record 0 names k0. Record 2 lies past the map's two records and names k2 and a name no child
    // has.
    tiled->updateNodes(0, {"k0"});
    tiled->updateNodes(2, {"k2", "missing"});
    flow.render(map, 0);
    // k2 and then k0 come before both records, and the unknown name adds nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"k2", "k0", "record0", "record1"}));
    // k0 is taken out of the normal child visit, so it appears only once in the log.
    EXPECT_FALSE(first->isVisitEnabled());

    // After the clear, record 2 names nothing, so k2 drops out of the next frame.
    tiled->clearNodes(2);
    log.clear();
    flow.render(map, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"k0", "record0", "record1"}));
}

TEST_F(AssemblerTest, ParticleTrailNeedsItsFormat) {
    NodeProxy* node = nodes.node(0, 0);
    SpriteGeometry particles(4, quadIndices());
    auto* assembler = attach(node, new Particle3DAssembler());
    particles.attach(assembler, effect);
    assembler->updateEffect(1, effect);
    assembler->updateMeshIndex(1, 0);
    flow.render(node, 0);
    // Without a trail format only record 0's 4 vertices are written, and record 1 is left out.
    EXPECT_EQ(buffer()->getVertexOffset(), 4u);
    assembler->setTrailVertexFormat(keeltest::spriteFormat());
    flow.render(node, 0);
    // With the trail format set, record 1 adds its 4 vertices, making 8.
    EXPECT_EQ(buffer()->getVertexOffset(), 8u);
}

} // namespace
