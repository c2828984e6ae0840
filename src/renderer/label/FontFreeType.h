#pragma once

// TrueType fonts opened from memory with FreeType: glyphs rendered on
// demand as coverage or distance fields, and horizontal kerning.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Data.h"
#include "math/Rect.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace keel {

// The FreeType library and the bytes of every font file read, by path. One
// shared instance lives until the program ends (faces keep it alive).
class FontFreeTypeLibrary {
public:
    static std::shared_ptr<FontFreeTypeLibrary> getInstance();

    FontFreeTypeLibrary();
    ~FontFreeTypeLibrary();
    FontFreeTypeLibrary(const FontFreeTypeLibrary&) = delete;
    FontFreeTypeLibrary& operator=(const FontFreeTypeLibrary&) = delete;

    // Null when FreeType could not start.
    FT_LibraryRec_* getLibrary() const { return _library; }
    // The file's bytes, read on first use; null when it cannot be read (not
    // remembered, so a file that appears later is found).
    std::shared_ptr<const Data> getFontData(const std::string& fontPath);

private:
    std::unordered_map<std::string, std::shared_ptr<const Data>> _fontDataCache;
    FT_LibraryRec_* _library = nullptr;
};

class FontFreeType {
public:
    // No glyph larger than an atlas page is rendered: bigger ones could
    // never be placed. The outline's extent is checked before FreeType
    // renders it, so a font's giant glyph costs no giant bitmap.
    static constexpr int32_t kMaxGlyphSide = 1024;
    // Distance fields (glyph and border) stay within this side: their cost
    // grows faster than their area.
    static constexpr int32_t kMaxDistanceFieldSide = 256;

    struct RenderedGlyph {
        int32_t width = 0;  // pixels of the bitmap
        int32_t height = 0;
        int32_t border = 0; // empty pixels each side (distance fields)
        std::vector<uint8_t> pixels; // one byte per pixel, rows top-down
        Rect rect;          // bearing x, -bearing y, size; y down, whole pixels
        int32_t advance = 0;
        int32_t pixelMode = 1; // pixel mode of `pixels` (1: one byte per pixel)
        uint32_t glyphIndex = 0;
    };

    FontFreeType(const std::string& fontPath, float fontSize);
    virtual ~FontFreeType();
    FontFreeType(const FontFreeType&) = delete;
    FontFreeType& operator=(const FontFreeType&) = delete;

    bool loadFont();

    // The glyph of a code point, or null without a face, when FreeType
    // cannot load it, or when it is larger than kMaxGlyphSide (a distance
    // field: kMaxDistanceFieldSide).
    std::shared_ptr<RenderedGlyph> getGlyphBitmap(uint32_t codePoint, bool distanceField);
    // One entry per code point: 0 first, then the kerning between each code
    // point and the one before it (pixels). Null without a face or when the
    // face has no kerning.
    std::unique_ptr<std::vector<int32_t>> getHorizontalKerningForTextUTF32(const std::u32string& text) const;
    // The face's glyph for a code point; 0 (the missing glyph) when it has none.
    uint32_t getGlyphIndex(uint32_t codePoint) const;

    float getFontSize() const { return _fontSize; }
    const std::string& getFontPath() const { return _fontPath; }
    bool hasKerning() const;

private:
    int32_t kerningBetween(uint32_t first, uint32_t second) const;

    float _fontSize = 0;
    std::string _fontPath;
    std::shared_ptr<FontFreeTypeLibrary> _library;
    std::shared_ptr<const Data> _fontData; // the memory face reads these bytes
    FT_FaceRec_* _face = nullptr;
    uint32_t _encoding; // FT_Encoding of the selected character map
    int32_t _dpi = 72;
};

} // namespace keel
