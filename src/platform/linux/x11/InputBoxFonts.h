#pragma once

// The fonts of the text-input box: the system's sans-serif font and, for
// characters it lacks, fallback fonts in fontconfig's order of preference.
//
// Reading the installed fonts (fontconfig's configuration and caches, which
// take from milliseconds to a few hundred when the caches are cold, then
// the order of fallbacks and what each covers) happens once, on a helper
// thread that starts with the object: a box made when the window opens has
// its fonts before it first shows. The first use waits for the helper; when
// no helper could be started (the process has no thread left), the first
// use reads them itself.
// Fallback fonts are opened only when a character they draw is measured,
// and advances come from the fonts' metrics, without loading glyphs.
//
// The fonts are read into a fontconfig configuration of the box's own, so
// the helper never meets the application fonts the scripts add and remove
// ("loadFont") on the main thread; those are looked at, on the owner's
// thread, for characters no installed font has.

#include <cairo.h>

#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/ThreadPool.h"

// fontconfig's, as its header declares them.
typedef struct _FcCharSet FcCharSet;
typedef struct _FcConfig FcConfig;
typedef struct _FcFontSet FcFontSet;
typedef struct _FcPattern FcPattern;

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

    // Starts reading the installed fonts on a helper thread, started
    // through `startThread`.
    explicit InputBoxFonts(ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);
    // Waits for the helper when it is still reading.
    ~InputBoxFonts();
    InputBoxFonts(const InputBoxFonts&) = delete;
    InputBoxFonts& operator=(const InputBoxFonts&) = delete;

    // The calls below are for the thread that made the object; each waits
    // until the installed fonts are read (or reads them, without a helper).
    void waitUntilRead();
    const Font& primary();
    // The font that draws `c`: the primary font when it has it, else the
    // first fallback that has it; the primary font's missing-glyph box when
    // no font has it.
    const Font& fontFor(char32_t c);
    // Fontconfig searches made so far (the helper's included).
    size_t matchCount();
    // Fallback fonts opened so far.
    size_t openedFallbackCount();
    // The thread that read the installed fonts.
    std::thread::id readerThread();

private:
    // A fallback in the order of preference; opened when first needed.
    struct Fallback {
        FcPattern* font = nullptr;
        // The font's own, while the sorted set lives.
        FcCharSet* charset = nullptr;
        std::unique_ptr<Font> opened;
        // Cairo could not open it: the next fallback stands in.
        bool unusable = false;
    };

    // On the helper thread: everything it sets, the owner reads only after
    // joining it.
    void readInstalledFonts();
    std::unique_ptr<Font> open(FcConfig* config, FcPattern* font);
    const Font* applicationFontFor(char32_t c);

    FcConfig* _config = nullptr;
    // The system font's request, with fontconfig's substitutions.
    FcPattern* _request = nullptr;
    FcFontSet* _sorted = nullptr;
    // What the installed fonts have together.
    FcCharSet* _coverage = nullptr;
    std::unique_ptr<Font> _primary;
    std::vector<Fallback> _fallbacks;
    size_t _matchCount = 0;
    std::thread::id _readerThread;
    // Application fonts opened for characters no installed font has.
    std::vector<std::unique_ptr<Font>> _applicationFonts;
    std::thread _reader;
    // No helper could be started: the first use reads the fonts.
    bool _readHere = false;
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
    // How far the pen moves past `c`, as cairo measures a text.
    double advance(char32_t c) const;
    // Ascent, descent and line height at the text size.
    cairo_font_extents_t extents() const;

private:
    double measure(char32_t c) const;

    cairo_font_face_t* _face;
    // Null when fontconfig had no font: cairo's own choice covers all then.
    FcCharSet* _charset;
    cairo_scaled_font_t* _scaled;
    // An outline font: its advances are read from its metrics.
    bool _scalable = false;
    mutable std::unordered_map<char32_t, double> _advances;
};

} // namespace keel
