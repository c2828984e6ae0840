/*
 * Opens a font file's bytes as an in-memory FreeType face and turns its characters into
 * one-byte-per-pixel bitmaps or distance fields, with whole-pixel metrics and kerning. A single
 * library object owns the FreeType handle and caches each file's bytes by path. Each font keeps
 * shared pointers to both, so neither goes away while its face exists. Until loadFont succeeds,
 * glyph and kerning calls return null and getGlyphIndex returns 0. A glyph goes through these
 * steps: FreeType load, outline size check, render, glyphCoverageFromBitmap, then, if asked for,
 * distance-field padding.
 */
#include "renderer/label/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/label/DistanceField.h"
#include "renderer/label/GlyphBitmap.h"

namespace keel {

namespace {

// 26.6 fixed point to whole pixels (toward minus infinity), kept in int32.
int32_t fromFixed(FT_Pos value) {
    // The arithmetic shift divides by 64 rounding down: 130 gives 2 and -65 gives -2. FT_Pos is a
    // signed long, which can be wider than int32, so the result is clamped.
    const FT_Pos pixels = value >> 6;
    return static_cast<int32_t>(std::min<FT_Pos>(std::max<FT_Pos>(pixels, std::numeric_limits<int32_t>::min()),
                                                 std::numeric_limits<int32_t>::max()));
}

} // namespace

// --- FontFreeTypeLibrary ---

std::shared_ptr<FontFreeTypeLibrary> FontFreeTypeLibrary::getInstance() {
    // A function-local static is built once, even with concurrent first calls, and lives until the
    // program ends.
    static const std::shared_ptr<FontFreeTypeLibrary> instance = std::make_shared<FontFreeTypeLibrary>();
    return instance;
}

FontFreeTypeLibrary::FontFreeTypeLibrary() {
    // On failure the handle stays null, so getLibrary reports it and the destructor skips
    // FT_Done_FreeType.
    if (FT_Init_FreeType(&_library) != 0) {
        _library = nullptr;
    }
}

FontFreeTypeLibrary::~FontFreeTypeLibrary() {
    if (_library != nullptr) {
        FT_Done_FreeType(_library);
    }
}

std::shared_ptr<const Data> FontFreeTypeLibrary::getFontData(const std::string& fontPath) {
    // On a hit, faces of the same file at different sizes share one buffer.
    auto found = _fontDataCache.find(fontPath);
    if (found != _fontDataCache.end()) {
        return found->second;
    }
    Data data = FileUtils::getInstance()->getDataFromFile(fontPath);
    if (data.isNull()) {
        return nullptr;
    }
    auto shared = std::make_shared<const Data>(std::move(data));
    _fontDataCache.emplace(fontPath, shared);
    return shared;
}

// --- FontFreeType ---

FontFreeType::FontFreeType(const std::string& fontPath, float fontSize)
    : _fontSize(fontSize), _fontPath(fontPath), _encoding(FT_ENCODING_UNICODE) {}

FontFreeType::~FontFreeType() {
    if (_face != nullptr) {
        FT_Done_Face(_face);
    }
}

bool FontFreeType::loadFont() {
    if (_face != nullptr) {
        return true;
    }
    _library = FontFreeTypeLibrary::getInstance();
    if (_library->getLibrary() == nullptr) {
        return false;
    }
    std::shared_ptr<const Data> data = _library->getFontData(_fontPath);
    if (data == nullptr) {
        return false;
    }
    // FreeType reads a memory face in place, so these bytes must outlive the face; _fontData keeps
    // them once loading succeeds.
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(_library->getLibrary(), data->getBytes(), static_cast<FT_Long>(data->getSize()), 0,
                           &face) != 0) {
        log("[error] failed to parse font %s", _fontPath.c_str());
        return false;
    }
    // The Unicode map comes first; otherwise the first map with any encoding is used, and later
    // code points are read in that encoding.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_CharMap fallback = nullptr;
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                fallback = face->charmaps[i];
                break;
            }
        }
        if (fallback == nullptr || FT_Set_Charmap(face, fallback) != 0) {
            // Until _face is set the destructor cannot free this face, so every failure path frees
            // it here.
            FT_Done_Face(face);
            return false;
        }
        _encoding = fallback->encoding;
    }
    // Sizes FreeType cannot take (not finite, beyond 26.6) are refused here.
    if (!std::isfinite(_fontSize) || _fontSize < 0 || _fontSize > 65535) {
        FT_Done_Face(face);
        return false;
    }
    // At 72 dpi one point is one pixel, so a 12.5 size becomes 800 in 26.6. The 65535 limit keeps
    // this within range (at most 4194240).
    const auto size = static_cast<FT_F26Dot6>(_fontSize * 64);
    if (FT_Set_Char_Size(face, size, size, static_cast<FT_UInt>(_dpi), static_cast<FT_UInt>(_dpi)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    _fontData = std::move(data);
    _face = face;
    return true;
}

uint32_t FontFreeType::getGlyphIndex(uint32_t codePoint) const {
    return _face == nullptr ? 0 : FT_Get_Char_Index(_face, codePoint);
}

std::shared_ptr<FontFreeType::RenderedGlyph> FontFreeType::getGlyphBitmap(uint32_t codePoint, bool distanceField) {
    // FT_LOAD_NO_AUTOHINT uses the font's own hinting, or none, never FreeType's auto-hinter.
    if (_face == nullptr || FT_Load_Char(_face, codePoint, FT_LOAD_NO_AUTOHINT) != 0) {
        return nullptr;
    }
    const FT_GlyphSlot slot = _face->glyph;
    const int32_t maxSide = distanceField ? kMaxDistanceFieldSide : kMaxGlyphSide;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Whole pixels the bitmap would span, with one to spare for rounding.
        const int64_t width = ((static_cast<int64_t>(box.xMax) + 63) >> 6) - (static_cast<int64_t>(box.xMin) >> 6);
        const int64_t height = ((static_cast<int64_t>(box.yMax) + 63) >> 6) - (static_cast<int64_t>(box.yMin) >> 6);
        if (width > maxSide + 1 || height > maxSide + 1) {
            return nullptr;
        }
    }
    // Bitmap strikes already hold pixels; outlines are rendered to 8-bit grey.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return nullptr;
    }
    GlyphCoverage coverage;
    if (!glyphCoverageFromBitmap(slot->bitmap, maxSide, &coverage)) {
        return nullptr;
    }
    auto glyph = std::make_shared<RenderedGlyph>();
    glyph->glyphIndex = slot->glyph_index;
    // Metrics are 26.6 and are floored to whole pixels, so the rect and the advance stay integral.
    glyph->advance = fromFixed(slot->metrics.horiAdvance);
    const float bearingX = static_cast<float>(fromFixed(slot->metrics.horiBearingX));
    const float bearingY = static_cast<float>(fromFixed(slot->metrics.horiBearingY));
    const float width = static_cast<float>(fromFixed(slot->metrics.width));
    const float height = static_cast<float>(fromFixed(slot->metrics.height));
    if (!distanceField) {
        glyph->width = coverage.width;
        glyph->height = coverage.rows;
        glyph->pixels = std::move(coverage.pixels);
        // Bearing y points up from the baseline; negating it puts the top edge in y-down space.
        glyph->rect = Rect(bearingX, -bearingY, width, height);
        return glyph;
    }
    const int32_t padding = distancefield::paddingFor(coverage.width, coverage.rows);
    // Padding is added on each side: a 40x50 coverage with padding 4 becomes 48x58, and it must
    // still fit kMaxDistanceFieldSide.
    const int32_t paddedWidth = coverage.width + 2 * padding;
    const int32_t paddedHeight = coverage.rows + 2 * padding;
    if (paddedWidth > kMaxDistanceFieldSide || paddedHeight > kMaxDistanceFieldSide) {
        return nullptr;
    }
    glyph->pixels = distancefield::fromCoverage(coverage.pixels.data(), coverage.width, coverage.rows, padding);
    glyph->width = paddedWidth;
    glyph->height = paddedHeight;
    glyph->border = padding;
    // The origin stays at the bearing while the size grows by twice the padding; layout subtracts
    // the border to move the quad back.
    glyph->rect = Rect(bearingX, -bearingY, width + 2.0f * padding, height + 2.0f * padding);
    return glyph;
}

bool FontFreeType::hasKerning() const {
    return _face != nullptr && FT_HAS_KERNING(_face);
}

int32_t FontFreeType::kerningBetween(uint32_t first, uint32_t second) const {
    const FT_UInt left = FT_Get_Char_Index(_face, first);
    const FT_UInt right = FT_Get_Char_Index(_face, second);
    // Index 0 is the missing glyph, which has no kerning pair.
    if (left == 0 || right == 0) {
        return 0;
    }
    FT_Vector kerning;
    if (FT_Get_Kerning(_face, left, right, FT_KERNING_DEFAULT, &kerning) != 0) {
        return 0;
    }
    // FT_KERNING_DEFAULT gives scaled, grid-fitted 26.6 values.
    return fromFixed(kerning.x);
}

std::unique_ptr<std::vector<int32_t>> FontFreeType::getHorizontalKerningForTextUTF32(const std::u32string& text) const {
    if (!hasKerning()) {
        return nullptr;
    }
    auto kernings = std::make_unique<std::vector<int32_t>>(text.size(), 0);
    // Entry 0 stays 0, and each later entry holds the pair ending at that index: "AV" gives [0,
    // kern(A,V)]. Empty text gives an empty vector.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        (*kernings)[i + 1] = kerningBetween(text[i], text[i + 1]);
    }
    return kernings;
}

} // namespace keel
