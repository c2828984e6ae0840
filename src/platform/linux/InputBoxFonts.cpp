/*
 * Picks and measures the input box's fonts. fontFor tries the primary sans-serif font, then the
 * fallbacks already found, and only then a fontconfig match for the character, keeping each match
 * that has it. A match without the character adds it to _unmatched and, the first time, reads the
 * union of all installed fonts' coverage, so anyFontHas can then turn such characters away without
 * a match. A change in the installed font count clears _unmatched and rereads that union. Each
 * Font memoizes its per-character advances.
 */
#include "platform/linux/InputBoxFonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <string>

#include "base/StringUtils.h"

namespace keel {

namespace {

// Advances kept a font: beyond this many distinct characters the memo
// starts again rather than grow with every character a long text holds.
constexpr size_t kMaxRememberedAdvances = 65536;

// The fonts in the system and application sets together; anyFontHas compares this with what
// readInstalledCoverage recorded to notice fonts added or removed.
int installedFontCount() {
    int count = 0;
    for (FcSetName set : {FcSetSystem, FcSetApplication}) {
        if (const FcFontSet* fonts = FcConfigGetFonts(nullptr, set)) {
            count += fonts->nfont;
        }
    }
    return count;
}

} // namespace

// Only hint metrics are turned off. The same options serve each Font's scaled font and the
// painting context, so measured advances and drawn glyphs agree.
cairo_font_options_t* InputBoxFonts::linearMetrics() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    return options;
}

// Identity device matrix and linear metrics, so advances come out in the box's own units at
// kTextSize.
InputBoxFonts::Font::Font(cairo_font_face_t* face, FcCharSet* charset) : _face(face), _charset(charset) {
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kTextSize, kTextSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = linearMetrics();
    _scaled = cairo_scaled_font_create(_face, &size, &identity, options);
    cairo_font_options_destroy(options);
}

InputBoxFonts::Font::~Font() {
    cairo_scaled_font_destroy(_scaled);
    cairo_font_face_destroy(_face);
    if (_charset != nullptr) {
        FcCharSetDestroy(_charset);
    }
}

// A null charset counts as covering everything, so such a font takes any character.
bool InputBoxFonts::Font::covers(char32_t c) const {
    return _charset == nullptr || FcCharSetHasChar(_charset, c);
}

double InputBoxFonts::Font::advance(char32_t c) const {
    const auto known = _advances.find(c);
    if (known != _advances.end()) {
        return known->second;
    }
    // A full memo is emptied whole, not trimmed, then refilled from this character on.
    if (_advances.size() >= kMaxRememberedAdvances) {
        _advances.clear();
    }
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(_scaled, StringUtils::UTF32ToUTF8(std::u32string(1, c)).c_str(), &extents);
    _advances.emplace(c, extents.x_advance);
    return extents.x_advance;
}

cairo_font_extents_t InputBoxFonts::Font::extents() const {
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(_scaled, &extents);
    return extents;
}

InputBoxFonts::InputBoxFonts() = default;

InputBoxFonts::~InputBoxFonts() {
    if (_installedCoverage != nullptr) {
        FcCharSetDestroy(_installedCoverage);
    }
}

const InputBoxFonts::Font& InputBoxFonts::primary() {
    if (_primary == nullptr) {
        _primary = match(0);
    }
    return *_primary;
}

const InputBoxFonts::Font& InputBoxFonts::fontFor(char32_t c) {
    const Font& primaryFont = primary();
    if (c < 0x20 || primaryFont.covers(c)) {
        return primaryFont;
    }
    for (const std::unique_ptr<Font>& fallback : _fallbacks) {
        if (fallback->covers(c)) {
            return *fallback;
        }
    }
    // No installed font has it, or a match already came back without it: the primary font's
    // missing-glyph box, at no further match.
    if (!anyFontHas(c) || _unmatched.count(c) != 0) {
        return primaryFont;
    }
    std::unique_ptr<Font> found = match(c);
    // FcFontMatch gives its best font even when none has the character; such a match is dropped,
    // and the first such failure reads the installed coverage that anyFontHas answers from
    // afterwards.
    if (!found->covers(c)) {
        _unmatched.insert(c);
        if (_installedCoverage == nullptr) {
            readInstalledCoverage();
        }
        return primaryFont;
    }
    // Example: a thousand characters of one script the primary font lacks cost one match; for the
    // rest, the loop above finds the kept fallback.
    _fallbacks.push_back(std::move(found));
    return *_fallbacks.back();
}

// The system's sans-serif font; with `needs`, the best one that has it.
std::unique_ptr<InputBoxFonts::Font> InputBoxFonts::match(char32_t needs) {
    cairo_font_face_t* face = nullptr;
    FcCharSet* coverage = nullptr;
    if (FcPattern* pattern = FcPatternCreate()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        if (needs != 0) {
            FcCharSet* wanted = FcCharSetCreate();
            FcCharSetAddChar(wanted, needs);
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            FcCharSetDestroy(wanted);
        }
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Counted before matching, so a failed match counts too.
        ++_matchCount;
        if (FcPattern* matched = FcFontMatch(nullptr, pattern, &result)) {
            FcCharSet* charset = nullptr;
            // The charset belongs to the matched pattern, so it is copied before that pattern is
            // destroyed.
            if (FcPatternGetCharSet(matched, FC_CHARSET, 0, &charset) == FcResultMatch) {
                coverage = FcCharSetCopy(charset);
            }
            face = cairo_ft_font_face_create_for_pattern(matched);
            FcPatternDestroy(matched);
        }
        FcPatternDestroy(pattern);
    }
    // A face in error is replaced too; coverage stays whatever the match gave, null if it gave
    // none.
    if (face == nullptr || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        // No font through fontconfig: cairo's own choice.
        cairo_font_face_destroy(face);
        face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    return std::make_unique<Font>(face, coverage);
}

bool InputBoxFonts::anyFontHas(char32_t c) {
    if (_installedCoverage == nullptr) {
        // No match has failed yet: until one does, a match is the cheaper test.
        return true;
    }
    if (installedFontCount() != _installedFontCount) {
        // A font came or went: what failed may match now.
        _unmatched.clear();
        readInstalledCoverage();
    }
    return FcCharSetHasChar(_installedCoverage, c);
}

// Rebuilt from an empty set by merging every font's charset; the count is recorded first, so it
// matches what anyFontHas compares against.
void InputBoxFonts::readInstalledCoverage() {
    if (_installedCoverage != nullptr) {
        FcCharSetDestroy(_installedCoverage);
    }
    _installedCoverage = FcCharSetCreate();
    _installedFontCount = installedFontCount();
    for (FcSetName set : {FcSetSystem, FcSetApplication}) {
        const FcFontSet* fonts = FcConfigGetFonts(nullptr, set);
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch) {
                FcCharSetMerge(_installedCoverage, charset, nullptr);
            }
        }
    }
}

} // namespace keel
