#include "renderer/label/FontAtlas.h"

#include <utility>

namespace keel {

FontAtlas::FontAtlas(int32_t pixelMode, int32_t width, int32_t height, bool distanceField)
    : _width(width), _height(height), _pixelMode(pixelMode), _distanceField(distanceField) {}

FontAtlas::~FontAtlas() = default;

void FontAtlas::init() {
    _currentFrame.reinit(_pixelMode, _width, _height);
}

void FontAtlas::prepareLetters(const std::u32string& text, FontFreeType* font) {
    if (font == nullptr) {
        return;
    }
    for (char32_t c : text) {
        if (_letters.find(c) == _letters.end()) {
            renderLetter(c, font);
        }
    }
}

const FontAtlas::GlyphEntry* FontAtlas::getLetter(uint32_t codePoint, FontFreeType* font) {
    auto found = _letters.find(codePoint);
    if (found != _letters.end()) {
        return found->second.valid ? &found->second : nullptr;
    }
    return font == nullptr ? nullptr : renderLetter(codePoint, font);
}

const FontAtlas::GlyphEntry* FontAtlas::renderLetter(uint32_t codePoint, FontFreeType* font) {
    const uint32_t glyphIndex = font->getGlyphIndex(codePoint);
    auto sameGlyph = _codePointOfGlyph.find(glyphIndex);
    if (sameGlyph != _codePointOfGlyph.end()) {
        GlyphEntry& entry = _letters[codePoint];
        entry = _letters[sameGlyph->second];
        return entry.valid ? &entry : nullptr;
    }
    std::shared_ptr<FontFreeType::RenderedGlyph> rendered = font->getGlyphBitmap(codePoint, _distanceField);
    if (rendered == nullptr || !addLetter(codePoint, *rendered)) {
        // Remembered as having no glyph, so it is not rendered again at every layout.
        _letters[codePoint] = GlyphEntry();
        _codePointOfGlyph.emplace(glyphIndex, codePoint);
        return nullptr;
    }
    _codePointOfGlyph.emplace(glyphIndex, codePoint);
    return &_letters[codePoint];
}

bool FontAtlas::addLetter(uint32_t codePoint, const FontFreeType::RenderedGlyph& glyph) {
    if (_letters.find(codePoint) != _letters.end()) {
        return _letters[codePoint].valid;
    }
    if (glyph.pixelMode != _pixelMode || !_currentFrame.fitsEmpty(glyph.width, glyph.height)) {
        // It would not fit even a fresh page: the current page stays in use.
        return false;
    }
    Rect placed;
    bool refused = false;
    if (_currentFrame.append(glyph.width, glyph.height, glyph.pixels, &placed, &refused)) {
        if (refused) {
            return false;
        }
        _fullFrames.push_back(std::move(_currentFrame));
        ++_currentPageIndex;
        _currentFrame.reinit(_pixelMode, _width, _height);
        if (_currentFrame.append(glyph.width, glyph.height, glyph.pixels, &placed)) {
            return false;
        }
    }
    GlyphEntry entry;
    const auto pageWidth = static_cast<float>(_currentFrame.getWidth());
    const auto pageHeight = static_cast<float>(_currentFrame.getHeight());
    entry.textureRect = Rect((placed.origin.x - 0.5f) / pageWidth, (placed.origin.y - 0.5f) / pageHeight,
                             (placed.size.width + 1) / pageWidth, (placed.size.height + 1) / pageHeight);
    entry.glyphRect = glyph.rect;
    entry.advance = static_cast<float>(glyph.advance);
    entry.border = glyph.border;
    entry.pageIndex = _currentPageIndex;
    entry.valid = true;
    _letters[codePoint] = entry;
    return true;
}

FontAtlasFrame* FontAtlas::getFrame(int32_t pageIndex) {
    if (pageIndex == _currentPageIndex) {
        return &_currentFrame;
    }
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= _fullFrames.size()) {
        return nullptr;
    }
    return &_fullFrames[static_cast<size_t>(pageIndex)];
}

} // namespace keel
