#pragma once

// Text quads grouped by atlas texture, one group per pass (shadow, main).
// Each item keeps the quads of one texture in a middleware mesh buffer and
// becomes one input assembler of the label's custom assembler per buffer
// pair it fills: a text longer than one pair (16-bit indices) continues on
// the next pair as a draw of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "math/Rect.h"

namespace keel {

namespace middleware {
class MeshBuffer;
}

namespace renderer {
class CustomAssembler;
class EffectVariant;
class IndexBuffer;
class Texture2D;
class VertexBuffer;
} // namespace renderer

class TextRenderGroupItem {
public:
    // A letter: 4 vertices of x, y, u, v and the colour word.
    static constexpr size_t kLetterBytes = 4 * 5 * 4;
    static constexpr size_t kLetterIndexBytes = 6 * 2;
    // Skew of an italic letter's top (and of its bottom, the other way) per unit of height.
    static constexpr float kItalicSkew = 0.21255f;

    // The letters of one buffer pair.
    struct Page {
        renderer::VertexBuffer* vertexBuffer = nullptr;
        renderer::IndexBuffer* indexBuffer = nullptr;
        int32_t letterCount = 0;
    };

    explicit TextRenderGroupItem(renderer::Texture2D* texture);
    virtual ~TextRenderGroupItem();
    TextRenderGroupItem(const TextRenderGroupItem&) = delete;
    TextRenderGroupItem& operator=(const TextRenderGroupItem&) = delete;

    // Appends the quad of `rect` (y up) showing `textureRect`, in the colour
    // (R, G, B, A bytes as stored); italic letters lean right.
    void addLetter(const Rect& rect, const Rect& textureRect, uint32_t color, bool italic);
    // Indices for the letters added since the last call.
    void genIndices();
    // Indices, then both buffers of the current pair to the device.
    void upload();
    // Empty, from the first buffer pair on.
    void reset();

    renderer::Texture2D* getTexture() const { return _texture; }
    int32_t getLetterCount() const { return _letterCount; }
    uint32_t getDirtyFlags() const { return _dirtyFlags; }
    middleware::MeshBuffer* getMeshBuffer() const { return _meshBuffer.get(); }
    // Every pair holding letters, in order (the last one is the current pair).
    std::vector<Page> getPages() const;

private:
    std::unique_ptr<middleware::MeshBuffer> _meshBuffer;
    renderer::Texture2D* _texture = nullptr; // not retained: the atlas page holds it
    int32_t _letterCount = 0;                // on every pair
    int32_t _pageLetterCount = 0;            // on the current pair
    int32_t _lettersWithIndices = 0;         // of the current pair
    uint32_t _dirtyFlags = 0xFFFFFFFF;       // bit 0 vertices, bit 1 indices
    std::vector<Page> _fullPages;
};

class TextRenderGroup {
public:
    TextRenderGroup();
    virtual ~TextRenderGroup();
    TextRenderGroup(const TextRenderGroup&) = delete;
    TextRenderGroup& operator=(const TextRenderGroup&) = delete;

    void addLetter(renderer::Texture2D* texture, const Rect& rect, const Rect& textureRect, uint32_t color,
                   bool italic);
    // Every item emptied; items that stayed empty since the last reset go.
    void reset();
    // Uploads each item with letters and sets one input assembler per pair
    // from `index` on, each with an effect copied from the template and the
    // item's texture. Gives the index after the last one set.
    int32_t fill(renderer::CustomAssembler* assembler, int32_t index, renderer::EffectVariant* templateEffect);

    size_t getItemCount() const { return _items.size(); }
    TextRenderGroupItem* getItem(renderer::Texture2D* texture) const;

private:
    // In the order the textures came first: draws keep a stable order.
    std::vector<std::pair<renderer::Texture2D*, std::unique_ptr<TextRenderGroupItem>>> _items;
};

} // namespace keel
