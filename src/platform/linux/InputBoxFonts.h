#pragma once

// The fonts of the text-input box: the system's sans-serif font and, for
// characters it lacks, fallback fonts found through fontconfig. Each
// fallback is kept once with the characters it has, so a text of thousands
// of such characters costs a look-up per font found, not per character; a
// character no installed font has costs none once that is known.

#include <cairo.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// fontconfig's, as its header declares it.
typedef struct _FcCharSet FcCharSet;

namespace keel {

class InputBoxFonts {
public:
    static constexpr float kTextSize = 17.0f;

    // A font face at the box's text size, what it covers, and the advances
    // measured with it so far.
    class Font;

    // Metrics that scale with the drawing: what is measured in points is
    // where the glyphs land in pixels at any content scale. The caller
    // destroys the options.
    static cairo_font_options_t* linearMetrics();

    InputBoxFonts();
    ~InputBoxFonts();
    InputBoxFonts(const InputBoxFonts&) = delete;
    InputBoxFonts& operator=(const InputBoxFonts&) = delete;

    const Font& primary();
    // The font that draws `c`: the primary font when it has it, else a
    // fallback that has it; the primary font's missing-glyph box when no
    // installed font has it.
    const Font& fontFor(char32_t c);
    // Fontconfig matches made so far, the primary font's included.
    size_t matchCount() const { return _matchCount; }

private:
    std::unique_ptr<Font> match(char32_t needs);
    bool anyFontHas(char32_t c);
    void readInstalledCoverage();

    std::unique_ptr<Font> _primary;
    std::vector<std::unique_ptr<Font>> _fallbacks;
    // Characters a match came back without.
    std::unordered_set<char32_t> _unmatched;
    // What the installed fonts have together, read when a match first comes
    // back without its character, and again when fonts come or go.
    FcCharSet* _installedCoverage = nullptr;
    int _installedFontCount = -1;
    size_t _matchCount = 0;
};

class InputBoxFonts::Font {
public:
    // Takes both.
    Font(cairo_font_face_t* face, FcCharSet* charset);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    cairo_font_face_t* face() const { return _face; }
    bool covers(char32_t c) const;
    // How far the pen moves past `c`: what cairo measures for a text, summed
    // one character at a time.
    double advance(char32_t c) const;
    // Ascent, descent and line height at the text size.
    cairo_font_extents_t extents() const;

private:
    cairo_font_face_t* _face;
    // Null when fontconfig had no font: cairo's own choice covers all then.
    FcCharSet* _charset;
    cairo_scaled_font_t* _scaled;
    mutable std::unordered_map<char32_t, double> _advances;
};

} // namespace keel
