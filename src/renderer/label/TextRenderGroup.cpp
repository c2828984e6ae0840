/*
 * Collects letter quads per atlas texture and hands them to an assembler, one slot per page.
 * TextRenderGroup keeps one TextRenderGroupItem per texture, in order of first use. Each item
 * writes four vertices per letter into its mesh buffer; when the vertex limit is near, it records
 * the filled buffer pair as a page and starts counting letters from 0 again. fill uploads each
 * item and gives each page its own assembler slot, starting at the given index, and returns the
 * next free slot. The expected order is reset, then addLetter calls, then fill.
 */
#include "renderer/label/TextRenderGroup.h"

#include <algorithm>
#include <cstring>

#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keel {

namespace {

// Room asked for before each letter: two letters, as the growth steps assume.
constexpr size_t kLetterRoom = 2 * TextRenderGroupItem::kLetterBytes;

} // namespace

// --- TextRenderGroupItem ---

TextRenderGroupItem::TextRenderGroupItem(renderer::Texture2D* texture)
    : _meshBuffer(std::make_unique<middleware::MeshBuffer>(5, 384, 128)), _texture(texture) {}

TextRenderGroupItem::~TextRenderGroupItem() = default;

// Each vertex is five floats: x, y, u, v and the colour word. The order is top-left, top-right,
// bottom-left, bottom-right, with v0 on the top edge.
void TextRenderGroupItem::addLetter(const Rect& rect, const Rect& textureRect, uint32_t color, bool italic) {
    middleware::IOBuffer& vb = _meshBuffer->getVB();
    // A letter that would pass the pair's vertex limit starts the next pair.
    // This pair's indices are written first: the switch uploads them with
    // its vertices, and the next pair's letters count from 0 again.
    if (vb.getMaxSize() != 0 && vb.getCurPos() + kLetterRoom > vb.getMaxSize()) {
        // Indices go in before the pair is recorded as a page. Afterwards, the page letter counts
        // restart, so the next pair's indices count from vertex 0.
        genIndices();
        Page full;
        full.vertexBuffer = _meshBuffer->getVertexBuffer();
        full.indexBuffer = _meshBuffer->getIndexBuffer();
        full.letterCount = _pageLetterCount;
        // A pair with no letters is not recorded as a page.
        if (full.letterCount > 0) {
            _fullPages.push_back(full);
        }
        _pageLetterCount = 0;
        _lettersWithIndices = 0;
    }
    vb.checkSpace(kLetterRoom, true);
    // If checkSpace could not provide room, the letter is dropped and no count changes.
    if (vb.getCurPos() + kLetterBytes > vb.getCapacity()) {
        return; // no storage could be had
    }
    // The top vertices move right by k and the bottom ones left by k. Since k grows with the rect
    // height, taller glyphs lean by more.
    const float k = italic ? rect.size.height * kItalicSkew : 0.0f;
    const float minX = rect.getMinX();
    const float maxX = rect.getMaxX();
    const float minY = rect.getMinY();
    const float maxY = rect.getMaxY();
    const float u0 = textureRect.getMinX();
    const float u1 = textureRect.getMaxX();
    const float v0 = textureRect.getMinY();
    const float v1 = textureRect.getMaxY();
    float colorWord;
    // The colour's bits are copied into a float slot unchanged, so its four bytes reach the vertex
    // as they are.
    std::memcpy(&colorWord, &color, 4);
    const float vertices[20] = {minX + k, maxY, u0, v0, colorWord, maxX + k, maxY, u1, v0, colorWord,
                                minX - k, minY, u0, v1, colorWord, maxX - k, minY, u1, v1, colorWord};
    std::memcpy(vb.getBuffer() + vb.getCurPos(), vertices, kLetterBytes);
    vb.move(kLetterBytes);
    ++_pageLetterCount;
    ++_letterCount;
    // Bit 1 marks new vertices and bit 2 new indices. upload clears both.
    _dirtyFlags |= 1u;
}

void TextRenderGroupItem::genIndices() {
    // Only letters added since the last call get indices. Each letter gets two triangles on base 4
    // times its page index; for example, letter 3 gives 12, 13, 14, 13, 15, 14.
    const int32_t pending = _pageLetterCount - _lettersWithIndices;
    if (pending <= 0) {
        return;
    }
    middleware::IOBuffer& ib = _meshBuffer->getIB();
    // Room for twice the pending indices is requested, but only the pending amount is required to
    // fit.
    ib.checkSpace(static_cast<size_t>(pending) * 2 * kLetterIndexBytes, true);
    if (ib.getCurPos() + static_cast<size_t>(pending) * kLetterIndexBytes > ib.getCapacity()) {
        return; // no storage could be had
    }
    uint8_t* out = ib.getBuffer() + ib.getCurPos();
    for (int32_t letter = _lettersWithIndices; letter < _pageLetterCount; ++letter) {
        const auto base = static_cast<uint16_t>(4 * letter);
        const uint16_t indices[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                     static_cast<uint16_t>(base + 2)};
        std::memcpy(out, indices, kLetterIndexBytes);
        out += kLetterIndexBytes;
    }
    ib.move(static_cast<size_t>(pending) * kLetterIndexBytes);
    _lettersWithIndices = _pageLetterCount;
    _dirtyFlags |= 2u;
}

void TextRenderGroupItem::upload() {
    // Pending indices are written before the upload, so the last letters of the current pair are
    // drawn too.
    genIndices();
    _meshBuffer->uploadIB();
    _meshBuffer->uploadVB();
    _dirtyFlags = 0;
}

void TextRenderGroupItem::reset() {
    _meshBuffer->reset();
    _letterCount = 0;
    _pageLetterCount = 0;
    _lettersWithIndices = 0;
    _fullPages.clear();
}

std::vector<TextRenderGroupItem::Page> TextRenderGroupItem::getPages() const {
    // The full pages come first, then the current pair if it holds any letters.
    std::vector<Page> pages = _fullPages;
    if (_pageLetterCount > 0) {
        Page current;
        current.vertexBuffer = _meshBuffer->getVertexBuffer();
        current.indexBuffer = _meshBuffer->getIndexBuffer();
        current.letterCount = _pageLetterCount;
        pages.push_back(current);
    }
    return pages;
}

// --- TextRenderGroup ---

TextRenderGroup::TextRenderGroup() = default;

TextRenderGroup::~TextRenderGroup() = default;

TextRenderGroupItem* TextRenderGroup::getItem(renderer::Texture2D* texture) const {
    for (const auto& item : _items) {
        if (item.first == texture) {
            return item.second.get();
        }
    }
    return nullptr;
}

void TextRenderGroup::addLetter(renderer::Texture2D* texture, const Rect& rect, const Rect& textureRect,
                                uint32_t color, bool italic) {
    TextRenderGroupItem* item = getItem(texture);
    if (item == nullptr) {
        _items.emplace_back(texture, std::make_unique<TextRenderGroupItem>(texture));
        item = _items.back().second.get();
    }
    item->addLetter(rect, textureRect, color, italic);
}

// Items with no letters since the last reset are erased before the rest are reset. An item stays
// only while each fill cycle keeps using its texture.
void TextRenderGroup::reset() {
    // Items kept from fill to fill keep their device buffers; one no text
    // used since the last reset goes.
    _items.erase(std::remove_if(_items.begin(), _items.end(),
                                [](const auto& item) { return item.second->getLetterCount() == 0; }),
                 _items.end());
    for (auto& item : _items) {
        item.second->reset();
    }
}

int32_t TextRenderGroup::fill(renderer::CustomAssembler* assembler, int32_t index,
                              renderer::EffectVariant* templateEffect) {
    // Bad input returns the index unchanged, so the caller's next slot stays where it was.
    if (assembler == nullptr || templateEffect == nullptr || index < 0) {
        return index;
    }
    for (auto& entry : _items) {
        TextRenderGroupItem* item = entry.second.get();
        if (item->getLetterCount() == 0) {
            continue;
        }
        item->upload();
        const renderer::EffectBase::Parameter texture("texture", renderer::EffectBase::Parameter::Type::TEXTURE_2D,
                                                      item->getTexture());
        for (const TextRenderGroupItem::Page& page : item->getPages()) {
            const auto slot = static_cast<size_t>(index);
            assembler->updateIABuffer(slot, page.vertexBuffer, page.indexBuffer);
            // The range covers six indices per letter of the page, starting at 0.
            assembler->updateIARange(slot, 0, page.letterCount * 6);
            renderer::EffectVariant* effect = assembler->getEffect(slot);
            if (effect == nullptr) {
                // A slot's effect is created only once, as a copy of the template; later fills
                // reuse it.
                effect = new renderer::EffectVariant();
                effect->autorelease();
                effect->copy(*templateEffect);
                assembler->updateEffect(slot, effect);
            }
            const auto& passes = effect->getPasses();
            const auto& templatePasses = templateEffect->getPasses();
            // A reused effect is copied again when its first pass's defines hash differs from the
            // template's, so a changed template reaches it. The texture is set after any copy so
            // the copy cannot overwrite it.
            if (passes.empty() || templatePasses.empty() ||
                passes[0]->getDefinesHash() != templatePasses[0]->getDefinesHash()) {
                effect->copy(*templateEffect);
            }
            effect->setProperty("texture", texture);
            ++index;
        }
    }
    return index;
}

} // namespace keel
