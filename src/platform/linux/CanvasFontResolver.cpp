/*
 * Turns a canvas font name into a cairo font face by asking fontconfig up to three times, each a
 * fresh match at regular or bold weight: the name as given, then the family the registered
 * font-family map gives for it, both accepted only when the match really carries that family, then
 * sans-serif taken as matched. The last step is cairo's toy face, so a face is always returned.
 * The ascender helper reads FreeType's own metrics while the scaled font's face is locked, and
 * unlocks it before returning.
 */
#include "platform/linux/CanvasFontResolver.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/linux/FontRegistry.h"

namespace keel {
namespace {

// Walks every family value of the match, from index 0 until fontconfig stops matching. A font that
// lists the family only as a second, localised name still counts.
bool hasFamilyName(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
            return true;
        }
    }
    return false;
}

// The face fontconfig matches for the family; with `exact`, null unless the
// match carries that family name (fontconfig substitutes others freely).
cairo_font_face_t* faceForFamily(const std::string& family, bool bold, bool exact) {
    if (family.empty()) {
        return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return nullptr;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // Config and default substitution complete the pattern, as FcFontMatch expects before it
    // matches.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return nullptr;
    }
    cairo_font_face_t* face = nullptr;
    if (!exact || hasFamilyName(match, family)) {
        face = cairo_ft_font_face_create_for_pattern(match);
        // A failed face is an error object, not null: it is destroyed so the caller moves on to
        // its next candidate.
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            face = nullptr;
        }
    }
    FcPatternDestroy(match);
    return face;
}

} // namespace

cairo_font_face_t* createCanvasFontFace(const std::string& name, bool bold) {
    if (cairo_font_face_t* face = faceForFamily(name, bold, true)) {
        return face;
    }
    const auto& families = getFontFamilyNameMap();
    auto mapped = families.find(name);
    if (mapped != families.end()) {
        if (cairo_font_face_t* face = faceForFamily(mapped->second, bold, true)) {
            return face;
        }
    }
    // Not exact: whatever fontconfig substitutes for sans-serif is taken.
    if (cairo_font_face_t* face = faceForFamily("sans-serif", bold, false)) {
        return face;
    }
    // No font at all through fontconfig: cairo's own choice.
    return cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

double canvasFontAscender(cairo_scaled_font_t* font, double size) {
    if (cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_FT) {
        FT_Face face = cairo_ft_scaled_font_lock_face(font);
        if (face != nullptr) {
            double ascender = 0.0;
            // Design units scaled to the size: an ascender of 1900 in 2048 units per em at size 16
            // gives 14.84 pixels.
            if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
                ascender = face->ascender * size / face->units_per_EM;
            } else if (face->size != nullptr) {
                // Bitmap faces give sized metrics in 26.6 fixed point: 896 / 64 = 14 pixels.
                ascender = face->size->metrics.ascender / 64.0;
            }
            cairo_ft_scaled_font_unlock_face(font);
            return ascender;
        }
    }
    // Faces other than FreeType, or a face that could not be locked, use cairo's own ascent.
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(font, &extents);
    return extents.ascent;
}

} // namespace keel
