#pragma once

// Assembler input as the scripts build it, in plain buffers: vertices of
// x, y, u, v and an RGBA byte colour (20 bytes), 16-bit indices, the
// sprite's local data and dirty word, and a render data list over them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/RenderData.h"

namespace keeltest {

// Position, uv and byte colour; made once.
keel::renderer::VertexFormat* spriteFormat();

// An effect of one pass of the program, drawn in "opaque", in a variant
// with the given batching hash; the caller owns one reference.
keel::renderer::EffectVariant* makeSpriteEffect(double hash, int32_t blendSrc = -1);

class SpriteGeometry {
public:
    static constexpr size_t kStride = 20;

    SpriteGeometry(size_t vertexCount, std::vector<uint16_t> indices, std::vector<float> local = {});
    ~SpriteGeometry();
    SpriteGeometry(const SpriteGeometry&) = delete;
    SpriteGeometry& operator=(const SpriteGeometry&) = delete;

    // Binds format, meshes, record 0's effect, local data and dirty word.
    void attach(keel::renderer::Assembler* assembler, keel::renderer::EffectVariant* effect);
    void attach(keel::renderer::AssemblerSprite* sprite, keel::renderer::EffectVariant* effect);

    float x(size_t vertex) const { return floatAt(vertex, 0); }
    float y(size_t vertex) const { return floatAt(vertex, 1); }
    float u(size_t vertex) const { return floatAt(vertex, 2); }
    void setPosition(size_t vertex, float x, float y);
    void setUv(size_t vertex, float u, float v);
    void setColor(size_t vertex, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    const uint8_t* color(size_t vertex) const { return vertices.data() + vertex * kStride + 16; }

    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<float> local;
    uint32_t dirty = 0;
    keel::renderer::RenderDataList* list = nullptr;

private:
    float floatAt(size_t vertex, size_t index) const;
};

// Vertex `vertex` of a mesh buffer: x and y.
float meshX(keel::renderer::MeshBuffer* buffer, size_t vertex);
float meshY(keel::renderer::MeshBuffer* buffer, size_t vertex);

// The quad's indices and a nine-slice grid's (9 quads of the 4 x 4 grid).
std::vector<uint16_t> quadIndices();
std::vector<uint16_t> slicedIndices();

} // namespace keeltest
