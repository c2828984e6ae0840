#include "platform/linux/x11/InputBoxFonts.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "base/StringUtils.h"
#include "platform/linux/FontRegistry.h"

namespace keel {

namespace {

// Advances kept a font: beyond this many distinct characters the memo
// starts again rather than grow with every character a long text holds.
constexpr size_t kMaxRememberedAdvances = 65536;

// The reading helper's niceness: it runs while the app starts, which
// should not wait for it. A box that waits for it leaves it a core.
constexpr int kReaderNiceness = 10;

} // namespace

cairo_font_options_t* InputBoxFonts::linearMetrics() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    return options;
}

InputBoxFonts::Font::Font(cairo_font_face_t* face, FcCharSet* charset) : _face(face), _charset(charset) {
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kTextSize, kTextSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = linearMetrics();
    _scaled = cairo_scaled_font_create(_face, &size, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_get_type(_scaled) == CAIRO_FONT_TYPE_FT) {
        if (FT_Face ftFace = cairo_ft_scaled_font_lock_face(_scaled)) {
            // Variable fonts' advances depend on the instance cairo set up.
            _scalable = FT_IS_SCALABLE(ftFace) && !FT_HAS_MULTIPLE_MASTERS(ftFace);
            cairo_ft_scaled_font_unlock_face(_scaled);
        }
    }
}

InputBoxFonts::Font::~Font() {
    cairo_scaled_font_destroy(_scaled);
    cairo_font_face_destroy(_face);
    if (_charset != nullptr) {
        FcCharSetDestroy(_charset);
    }
}

bool InputBoxFonts::Font::covers(char32_t c) const {
    return _charset == nullptr || FcCharSetHasChar(_charset, c);
}

double InputBoxFonts::Font::advance(char32_t c) const {
    const auto known = _advances.find(c);
    if (known != _advances.end()) {
        return known->second;
    }
    if (_advances.size() >= kMaxRememberedAdvances) {
        _advances.clear();
    }
    const double advance = measure(c);
    _advances.emplace(c, advance);
    return advance;
}

double InputBoxFonts::Font::measure(char32_t c) const {
    if (_scalable) {
        // The advance in the font's units from its metrics, scaled to the
        // text size: what cairo measures without hinted metrics, without
        // loading the glyph (a large CJK font's outlines are slow to load).
        FT_Face face = cairo_ft_scaled_font_lock_face(_scaled);
        FT_Fixed advance = 0;
        double unitsPerEm = 0.0;
        if (face != nullptr) {
            unitsPerEm = face->units_per_EM;
            if (FT_Get_Advance(face, FcFreeTypeCharIndex(face, c), FT_LOAD_NO_SCALE, &advance) != 0) {
                unitsPerEm = 0.0;
            }
            cairo_ft_scaled_font_unlock_face(_scaled);
        }
        if (unitsPerEm > 0.0) {
            return static_cast<double>(advance) * kTextSize / unitsPerEm;
        }
    }
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(_scaled, StringUtils::UTF32ToUTF8(std::u32string(1, c)).c_str(), &extents);
    return extents.x_advance;
}

cairo_font_extents_t InputBoxFonts::Font::extents() const {
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(_scaled, &extents);
    return extents;
}

InputBoxFonts::InputBoxFonts(ThreadPool::ThreadStarter startThread) {
    // Started last: the helper sets members the constructor made.
    _readHere = startThread == nullptr || !startThread(&_reader, [this] {
        // This thread's own (Linux); left as it is when refused.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReaderNiceness);
        readInstalledFonts();
    });
}

InputBoxFonts::~InputBoxFonts() {
    // Fonts never used are not read now.
    if (_reader.joinable()) {
        _reader.join();
    }
    _applicationFonts.clear();
    _fallbacks.clear();
    _primary.reset();
    if (_sorted != nullptr) {
        FcFontSetDestroy(_sorted);
    }
    if (_coverage != nullptr) {
        FcCharSetDestroy(_coverage);
    }
    if (_request != nullptr) {
        FcPatternDestroy(_request);
    }
    if (_config != nullptr) {
        FcConfigDestroy(_config);
    }
}

void InputBoxFonts::waitUntilRead() {
    if (_reader.joinable()) {
        _reader.join();
    } else if (_readHere) {
        _readHere = false;
        readInstalledFonts();
    }
}

void InputBoxFonts::readInstalledFonts() {
    _readerThread = std::this_thread::get_id();
    _config = FcInitLoadConfigAndFonts();
    _request = FcPatternCreate();
    if (_config == nullptr || _request == nullptr) {
        return;
    }
    FcPatternAddString(_request, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(_config, _request, FcMatchPattern);
    FcDefaultSubstitute(_request);
    // The installed fonts from the best match on, each kept only when it
    // has characters the ones before it lack.
    FcResult result = FcResultNoMatch;
    ++_matchCount;
    _sorted = FcFontSort(_config, _request, FcTrue, &_coverage, &result);
    if (_sorted == nullptr || _sorted->nfont == 0) {
        return;
    }
    _primary = open(_config, _sorted->fonts[0]);
    for (int i = 1; i < _sorted->nfont; ++i) {
        Fallback fallback;
        fallback.font = _sorted->fonts[i];
        if (FcPatternGetCharSet(fallback.font, FC_CHARSET, 0, &fallback.charset) == FcResultMatch) {
            _fallbacks.push_back(std::move(fallback));
        }
    }
}

// The font as drawn at the system font's request; null when cairo cannot
// open it.
std::unique_ptr<InputBoxFonts::Font> InputBoxFonts::open(FcConfig* config, FcPattern* font) {
    FcPattern* prepared = _request != nullptr ? FcFontRenderPrepare(config, _request, font) : nullptr;
    if (prepared == nullptr) {
        return nullptr;
    }
    FcCharSet* coverage = nullptr;
    if (FcPatternGetCharSet(prepared, FC_CHARSET, 0, &coverage) == FcResultMatch) {
        coverage = FcCharSetCopy(coverage);
    } else {
        coverage = FcCharSetCreate();
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(prepared);
    FcPatternDestroy(prepared);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FcCharSetDestroy(coverage);
        return nullptr;
    }
    return std::make_unique<Font>(face, coverage);
}

const InputBoxFonts::Font& InputBoxFonts::primary() {
    waitUntilRead();
    if (_primary == nullptr) {
        // No font through fontconfig: cairo's own choice.
        _primary = std::make_unique<Font>(
            cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL), nullptr);
    }
    return *_primary;
}

const InputBoxFonts::Font& InputBoxFonts::fontFor(char32_t c) {
    const Font& primaryFont = primary();
    if (c < 0x20 || primaryFont.covers(c)) {
        return primaryFont;
    }
    if (_coverage == nullptr || !FcCharSetHasChar(_coverage, c)) {
        const Font* font = applicationFontFor(c);
        return font != nullptr ? *font : primaryFont;
    }
    for (Fallback& fallback : _fallbacks) {
        if (!FcCharSetHasChar(fallback.charset, c)) {
            continue;
        }
        if (fallback.opened == nullptr && !fallback.unusable) {
            fallback.opened = open(_config, fallback.font);
            fallback.unusable = fallback.opened == nullptr;
        }
        if (fallback.opened != nullptr) {
            return *fallback.opened;
        }
    }
    return primaryFont;
}

// A font the scripts added that has `c`. They are few: a look at each
// costs less than remembering what none of them has.
const InputBoxFonts::Font* InputBoxFonts::applicationFontFor(char32_t c) {
    for (const std::unique_ptr<Font>& font : _applicationFonts) {
        if (font->covers(c)) {
            return font.get();
        }
    }
    if (!FontRegistry::hasApplicationFonts()) {
        return nullptr;
    }
    const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c)) {
            continue;
        }
        if (std::unique_ptr<Font> font = open(nullptr, fonts->fonts[i])) {
            _applicationFonts.push_back(std::move(font));
            return _applicationFonts.back().get();
        }
    }
    return nullptr;
}

size_t InputBoxFonts::matchCount() {
    waitUntilRead();
    return _matchCount;
}

size_t InputBoxFonts::openedFallbackCount() {
    waitUntilRead();
    size_t count = _applicationFonts.size();
    for (const Fallback& fallback : _fallbacks) {
        count += fallback.opened != nullptr ? 1 : 0;
    }
    return count;
}

std::thread::id InputBoxFonts::readerThread() {
    waitUntilRead();
    return _readerThread;
}

} // namespace keel
