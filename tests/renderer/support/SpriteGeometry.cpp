/*
 * Builds assembler input in the way scripts do. spriteFormat is one shared vertex format, and
 * makeSpriteEffect chains pass, technique, effect and variant while handing over references at
 * each step. SpriteGeometry owns the vertex, index and local buffers and a RenderDataList whose
 * mesh 0 points into them; attach binds all of this, plus the dirty word, to an assembler. meshX
 * and meshY read vertices back out of a mesh buffer, and the index helpers build the quad and
 * nine-slice lists.
 */
#include "renderer/support/SpriteGeometry.h"

#include <cstring>

#include "base/RefVector.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"

namespace keeltest {

using namespace keel::renderer;

VertexFormat* spriteFormat() {
    // The format is created on the first call and never freed, so every caller gets the same
    // pointer.
    static VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT, false},
                                                    {"a_uv0", 2, GL_FLOAT, false},
                                                    {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    return format;
}

EffectVariant* makeSpriteEffect(double hash, int32_t blendSrc) {
    auto* pass = new Pass("color", Pass::PropertyMap(), keel::ValueMap());
    pass->setStage("opaque");
    // A negative blendSrc leaves blending unset. Otherwise blendSrc is the source factor for both
    // colour and alpha, with GL_ONE_MINUS_SRC_ALPHA as the destination factor.
    if (blendSrc >= 0) {
        pass->setBlend(1, GL_FUNC_ADD, blendSrc, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, blendSrc,
                       GL_ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
    }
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
    // Each object drops its creation reference once its container holds it, so the only reference
    // left to the caller is the variant's.
    effect->release();
    variant->updateHash(hash);
    return variant;
}

SpriteGeometry::SpriteGeometry(size_t vertexCount, std::vector<uint16_t> indexList, std::vector<float> localData)
    : vertices(vertexCount * kStride, 0), indices(std::move(indexList)), local(std::move(localData)),
      list(new RenderDataList()) {
    // Sizes are given in bytes, which is why the index count is doubled. Vertices and indices must
    // keep their size afterwards, because reallocating them would leave the list pointing at freed
    // storage.
    list->updateMeshMemory(0, vertices.data(), vertices.size(), indices.data(), indices.size() * 2);
    for (size_t v = 0; v < vertexCount; ++v) {
        // Every vertex starts out opaque white.
        setColor(v, 255, 255, 255, 255);
    }
}

SpriteGeometry::~SpriteGeometry() { list->release(); }

void SpriteGeometry::attach(Assembler* assembler, EffectVariant* effect) {
    assembler->setVertexFormat(spriteFormat());
    assembler->setRenderDataList(list);
    // The assembler gets the address of the dirty field, which is why the class cannot be copied.
    assembler->setDirtyMemory(&dirty, sizeof(dirty));
    assembler->updateEffect(0, effect);
}

void SpriteGeometry::attach(AssemblerSprite* sprite, EffectVariant* effect) {
    attach(static_cast<Assembler*>(sprite), effect);
    // The local data size is passed in bytes, 4 per float.
    sprite->setLocalDataMemory(local.data(), local.size() * 4);
    dirty |= AssemblerBase::VERTICES_DIRTY;
}

float SpriteGeometry::floatAt(size_t vertex, size_t index) const {
    float value = 0;
    // memcpy reads the float without assuming alignment. The byte offset is vertex*20 + index*4,
    // so u of vertex 2 (index 2) is at byte 48.
    std::memcpy(&value, vertices.data() + vertex * kStride + index * 4, 4);
    return value;
}

void SpriteGeometry::setPosition(size_t vertex, float px, float py) {
    std::memcpy(vertices.data() + vertex * kStride, &px, 4);
    std::memcpy(vertices.data() + vertex * kStride + 4, &py, 4);
}

void SpriteGeometry::setUv(size_t vertex, float pu, float pv) {
    std::memcpy(vertices.data() + vertex * kStride + 8, &pu, 4);
    std::memcpy(vertices.data() + vertex * kStride + 12, &pv, 4);
}

void SpriteGeometry::setColor(size_t vertex, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The colour occupies bytes 16 to 19 of the vertex.
    uint8_t* c = vertices.data() + vertex * kStride + 16;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// The mesh buffer is read as floats, five per 20-byte vertex, with x first.
float meshX(MeshBuffer* buffer, size_t vertex) { return buffer->getVertexData()[vertex * 5]; }

float meshY(MeshBuffer* buffer, size_t vertex) { return buffer->getVertexData()[vertex * 5 + 1]; }

// Two triangles over corners 0 to 3: 0-1-2 and 1-3-2.
std::vector<uint16_t> quadIndices() { return {0, 1, 2, 1, 3, 2}; }

std::vector<uint16_t> slicedIndices() {
    std::vector<uint16_t> result;
    for (uint16_t row = 0; row < 3; ++row) {
        for (uint16_t column = 0; column < 3; ++column) {
            // The grid has four vertices per row. For row 1, column 2, corner is 6 and the quad is
            // 6,7,10,7,11,10; the 9 quads give 54 indices.
            const uint16_t corner = static_cast<uint16_t>(row * 4 + column);
            const uint16_t quad[6] = {corner, static_cast<uint16_t>(corner + 1), static_cast<uint16_t>(corner + 4),
                                      static_cast<uint16_t>(corner + 1), static_cast<uint16_t>(corner + 5),
                                      static_cast<uint16_t>(corner + 4)};
            result.insert(result.end(), quad, quad + 6);
        }
    }
    return result;
}

} // namespace keeltest
