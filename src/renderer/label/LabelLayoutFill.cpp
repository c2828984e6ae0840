// The laid-out letters as quads in the label node's custom assembler: the
// shadow pass first, then the text, each grouped by atlas page.

#include <cstring>

#include "renderer/core/EffectVariant.h"
#include "renderer/label/LabelLayout.h"
#include "renderer/label/TextRenderGroup.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keel {

namespace {

using Parameter = renderer::EffectBase::Parameter;

// Turns a colour word whose four bytes are R, G, B, A in memory order into four floats in 0..1.
// For example, bytes 255, 128, 0, 255 give 1.0, about 0.502, 0.0 and 1.0. Copying the bytes keeps
// that order whatever the host's byte order.
Parameter colorParameter(const char* name, uint32_t rgba) {
    uint8_t bytes[4];
    std::memcpy(bytes, &rgba, 4);
    const float color[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
    return Parameter(name, Parameter::Type::COLOR4, color, 1);
}

// Covers slots from up to, but not including, to: the half-open range a group's fill returned.
// Slots without an effect are skipped. The colour is set only for a positive outline, but the size
// is always written, so an outline of 0 also overwrites a size left on an effect reused from an
// earlier fill.
void setOutline(renderer::CustomAssembler* assembler, int32_t from, int32_t to, float outline, uint32_t color) {
    const Parameter size("outlineSize", Parameter::Type::FLOAT, &outline, 1);
    for (int32_t i = from; i < to; ++i) {
        renderer::EffectVariant* effect = assembler->getEffect(static_cast<size_t>(i));
        if (effect == nullptr) {
            continue;
        }
        if (outline > 0) {
            effect->setProperty("outlineColor", colorParameter("outlineColor", color));
        }
        effect->setProperty("outlineSize", size);
    }
}

} // namespace

// The position is the line offset plus the shift plus the glyph origin, all times the shrink
// scale, so the shadow offset shrinks with the text. For example, line x 5, shift 2, glyph x 10
// and scale 0.5 give x 8.5.
void LabelLayout::addGroupLetters(TextRenderGroup* group, const Vec2& shift, uint32_t color) {
    FontAtlas* atlas = _atlas->getFontAtlas();
    const float s = _shrinkScale;
    const bool italic = _block.italic() != 0;
    for (const TextLine& line : _lines) {
        if (line.hidden) {
            continue;
        }
        for (const TextLetter& letter : line.letters) {
            // Letters without area (spaces) draw nothing.
            if (letter.hidden || letter.glyphRect.size.width == 0 || letter.glyphRect.size.height == 0) {
                continue;
            }
            // A letter whose atlas page or texture is missing is skipped rather than drawn
            // untextured.
            FontAtlasFrame* page = atlas->getFrame(letter.pageIndex);
            renderer::Texture2D* texture = page != nullptr ? page->getTexture() : nullptr;
            if (texture == nullptr) {
                continue;
            }
            const Rect rect((line.offset.x + shift.x + letter.glyphRect.origin.x) * s,
                            (line.offset.y + shift.y + letter.glyphRect.origin.y) * s,
                            letter.glyphRect.size.width * s, letter.glyphRect.size.height * s);
            group->addLetter(texture, rect, letter.textureRect, color, italic);
        }
    }
}

// On each early return the assembler stays reset and empty. The shadow group fills slots from 0
// and the text continues at the slot the shadow fill returned, so shadow quads come first.
void LabelLayout::fillAssembler(renderer::CustomAssembler* assembler, renderer::EffectVariant* templateEffect) {
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    if (_mainGroup == nullptr) {
        return;
    }
    _mainGroup->reset();
    if (_lines.empty() || _atlas == nullptr || templateEffect == nullptr) {
        return;
    }
    if (_shadowGroup != nullptr) {
        _shadowGroup->reset();
    }
    assembler->setUseModel(true);
    const float outline = _block.outlineSize();

    // Without a shadow this stays 0, so the text starts at slot 0 and no shadow slot is touched.
    int32_t shadowEnd = 0;
    if (_shadowGroup != nullptr && _block.hasShadow()) {
        addGroupLetters(_shadowGroup.get(), Vec2(_block.shadowOffsetX(), _block.shadowOffsetY()),
                        _block.shadowColor());
        shadowEnd = _shadowGroup->fill(assembler, 0, templateEffect);
        // The shadow's outline takes the shadow colour, so an outlined shadow is one solid colour.
        setOutline(assembler, 0, shadowEnd, outline, _block.shadowColor());
    }
    addGroupLetters(_mainGroup.get(), Vec2(), _block.textColor());
    const int32_t mainEnd = _mainGroup->fill(assembler, shadowEnd, templateEffect);
    setOutline(assembler, shadowEnd, mainEnd, outline, _block.outlineColor());
}

} // namespace keel
