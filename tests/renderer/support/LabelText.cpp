/*
 * Text helpers for label tests: picking code points that map to different glyphs of a font, making
 * runs of consecutive code points, and encoding them as UTF-8.
 */
#include "LabelText.h"

#include <cstdint>
#include <set>

#include "renderer/label/FontFreeType.h"

namespace keeltest {

std::u32string distinctGlyphs(const keel::FontFreeType& font, size_t count) {
    std::u32string text;
    std::set<uint32_t> seen;
    // Starts just after the space and stays below 0x10000, so utf8Of's three-byte form covers
    // every result. Fewer than count come back if the font runs out of glyphs.
    for (char32_t c = 0x21; text.size() < count && c < 0x10000; ++c) {
        const uint32_t glyph = font.getGlyphIndex(c);
        // Index 0 is FreeType's missing glyph, and seen drops any character that shares a glyph
        // with an earlier one.
        if (glyph != 0 && seen.insert(glyph).second) {
            text.push_back(c);
        }
    }
    return text;
}

std::u32string codePoints(char32_t from, size_t count) {
    std::u32string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char32_t>(from + i));
    }
    return text;
}

std::string utf8Of(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes for the remaining values, which covers every code point distinctGlyphs
            // returns.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace keeltest
