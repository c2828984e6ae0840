/*
 * Keeps one cairo image surface with its context, built by recreateBuffer, and draws into it. Each
 * drawing call returns early without a context, rebuilds a failed one through ensureUsableContext,
 * and brackets its work in cairo_save and cairo_restore. That way the styles held in members
 * (fill, stroke, line width, font) are applied fresh each time and never linger in cairo's state.
 * The line path is kept in _path and replayed on stroke. Text is placed through convertDrawPoint
 * with the ascender that updateFont caches. _saveDepth counts the scripts' saves so that no
 * restore reaches cairo without its save.
 */
#include "platform/linux/CanvasRenderingContext2DImpl.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "platform/linux/CanvasFontResolver.h"

namespace keel {
namespace {

// Deeper nesting of the scripts' save calls is counted but not saved.
constexpr int kMaxSaveDepth = 1024;

// Rejects NaN and infinite coordinates before they reach cairo.
bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

void setSource(cairo_t* context, const Color4F& color) {
    cairo_set_source_rgba(context, color.r, color.g, color.b, color.a);
}

} // namespace

CanvasRenderingContext2DImpl::CanvasRenderingContext2DImpl() = default;

CanvasRenderingContext2DImpl::~CanvasRenderingContext2DImpl() {
    if (_font != nullptr) {
        cairo_scaled_font_destroy(_font);
    }
    releaseSurface();
}

// The context goes before the surface it draws on. The save count is reset because a new context
// starts with no saves.
void CanvasRenderingContext2DImpl::releaseSurface() {
    if (_context != nullptr) {
        cairo_destroy(_context);
        _context = nullptr;
    }
    if (_surface != nullptr) {
        cairo_surface_destroy(_surface);
        _surface = nullptr;
    }
    _width = 0;
    _height = 0;
    _saveDepth = 0;
}

bool CanvasRenderingContext2DImpl::recreateBuffer(int64_t width, int64_t height) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    bool accepted = true;
    // Both sides are at most kMaxBufferSide here, so the product fits.
    if (width > kMaxBufferSide || height > kMaxBufferSide || width * height * 4 > kMaxBufferBytes) {
        log("CanvasRenderingContext2D: a buffer of %lld x %lld pixels is refused (at most %lld bytes); "
            "the canvas is 1 x 1",
            static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(kMaxBufferBytes));
        width = 1;
        height = 1;
        accepted = false;
    }
    // The old pixels are never carried over: the new surface starts zeroed.
    releaseSurface();
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // A failed image surface is an error object, not null. A larger size falls back to 1 x 1; if
    // even that fails, surface and context stay null and every drawing call returns early.
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS && width * height > 1) {
        log("CanvasRenderingContext2D: no memory for a buffer of %lld x %lld pixels; the canvas is 1 x 1",
            static_cast<long long>(width), static_cast<long long>(height));
        cairo_surface_destroy(_surface);
        width = 1;
        height = 1;
        accepted = false;
        _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    }
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(_surface);
        _surface = nullptr;
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // The context's status is not checked here: a failed one is rebuilt by ensureUsableContext on
    // the next drawing call.
    _context = cairo_create(_surface);
    return accepted;
}

Data CanvasRenderingContext2DImpl::copyImageData() {
    Data copy;
    if (_surface == nullptr) {
        return copy;
    }
    // Flushes pending drawing into memory before the bytes are read.
    cairo_surface_flush(_surface);
    const unsigned char* source = cairo_image_surface_get_data(_surface);
    const int stride = cairo_image_surface_get_stride(_surface);
    // The stride can exceed width x 4, so rows are copied one at a time into tightly packed rows.
    const size_t rowBytes = static_cast<size_t>(_width) * 4;
    const size_t size = rowBytes * static_cast<size_t>(_height);
    auto* bytes = static_cast<unsigned char*>(malloc(size));
    // A missing pixel pointer or a failed allocation gives an empty Data.
    if (source == nullptr || bytes == nullptr) {
        free(bytes);
        return copy;
    }
    // cairo keeps each pixel as one native-endian word A, R, G, B.
    for (int row = 0; row < _height; ++row) {
        const unsigned char* in = source + static_cast<size_t>(row) * static_cast<size_t>(stride);
        unsigned char* out = bytes + static_cast<size_t>(row) * rowBytes;
        for (int column = 0; column < _width; ++column, in += 4, out += 4) {
            uint32_t pixel;
            memcpy(&pixel, in, 4);
            // Shifts act on the loaded word, so the result holds on any byte order: 0x80800000
            // (half-alpha red, premultiplied) becomes 0x80, 0x00, 0x00, 0x80.
            out[0] = static_cast<unsigned char>(pixel >> 16);
            out[1] = static_cast<unsigned char>(pixel >> 8);
            out[2] = static_cast<unsigned char>(pixel);
            out[3] = static_cast<unsigned char>(pixel >> 24);
        }
    }
    copy.fastSet(bytes, static_cast<ssize_t>(size));
    return copy;
}

// The rebuilt context loses the old one's transform, clip and saves, so the count restarts at 0
// and later restores do nothing.
void CanvasRenderingContext2DImpl::ensureUsableContext() {
    if (_context != nullptr && cairo_status(_context) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(_context);
        _context = cairo_create(_surface);
        _saveDepth = 0;
    }
}

bool CanvasRenderingContext2DImpl::usableFont() const {
    return _font != nullptr && cairo_scaled_font_status(_font) == CAIRO_STATUS_SUCCESS;
}

void CanvasRenderingContext2DImpl::clearRect(float x, float y, float width, float height) {
    // A width of 0.9 rounds down to 0 and clears nothing, and so does any negative width. fillRect
    // has no such check.
    if (_context == nullptr || !finite(x, y) || !finite(width, height) || std::floor(width) < 1.0f ||
        std::floor(height) < 1.0f) {
        return;
    }
    ensureUsableContext();
    // The CLEAR operator would otherwise stay set and wipe whatever is drawn next.
    cairo_save(_context);
    cairo_set_operator(_context, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(_context, x, y, width, height);
    cairo_fill(_context);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::fillRect(float x, float y, float width, float height) {
    if (_context == nullptr || !finite(x, y) || !finite(width, height)) {
        return;
    }
    ensureUsableContext();
    cairo_save(_context);
    setSource(_context, _fillStyle);
    cairo_rectangle(_context, x, y, width, height);
    cairo_fill(_context);
    cairo_restore(_context);
}

// Centred text 40 wide at x = 100 starts at 80. With baseline top, size 20, ascender 15 and y =
// 50, the point is 50 + 20 - 15 = 55, and drawText puts the baseline back at 70.
Vec2 CanvasRenderingContext2DImpl::convertDrawPoint(float x, float y, double textWidth, TextAlign align,
                                                    TextBaseline baseline, double fontSize, double ascender) {
    double pointX = x;
    if (align == kAlignRight) {
        pointX -= textWidth;
    } else if (align == kAlignCenter) {
        pointX -= textWidth * 0.5;
    }
    double pointY = y;
    if (baseline == kBaselineMiddle) {
        pointY += fontSize * 0.5;
    } else if (baseline == kBaselineTop) {
        pointY += fontSize;
    }
    pointY -= ascender;
    return Vec2(static_cast<float>(pointX), static_cast<float>(pointY));
}

void CanvasRenderingContext2DImpl::drawText(const std::string& text, float x, float y, bool filled) {
    if (_context == nullptr || !usableFont() || text.empty() || !finite(x, y)) {
        return;
    }
    ensureUsableContext();
    cairo_text_extents_t extents;
    // The advance width, not the ink extents, is what alignment shifts by.
    cairo_scaled_font_text_extents(_font, text.c_str(), &extents);
    const Vec2 point =
        convertDrawPoint(x, y, extents.x_advance, _textAlign, _textBaseLine, _fontSize, _ascender);
    // Very large coordinates, sizes or widths can overflow float to infinity.
    if (!finite(point.x, point.y)) {
        return;
    }
    cairo_save(_context);
    cairo_set_scaled_font(_context, _font);
    // The text is drawn as one layer, composited over the canvas at once.
    cairo_push_group(_context);
    // The point is the top of the line; cairo draws from the baseline.
    cairo_move_to(_context, point.x, point.y + _ascender);
    if (filled) {
        setSource(_context, _fillStyle);
        cairo_show_text(_context, text.c_str());
    } else {
        cairo_text_path(_context, text.c_str());
        setSource(_context, _strokeStyle);
        // A non-finite line width is stroked as 0.
        cairo_set_line_width(_context, std::isfinite(_lineWidth) ? _lineWidth : 0.0);
        cairo_set_line_join(_context, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(_context);
    }
    cairo_pop_group_to_source(_context);
    cairo_paint(_context);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::fillText(const std::string& text, float x, float y, float /*maxWidth*/) {
    drawText(text, x, y, true);
}

void CanvasRenderingContext2DImpl::strokeText(const std::string& text, float x, float y, float /*maxWidth*/) {
    drawText(text, x, y, false);
}

// The height is the font's line height, the same for any text, not the height of these glyphs.
Size CanvasRenderingContext2DImpl::measureText(const std::string& text) {
    if (!usableFont() || text.empty()) {
        return Size();
    }
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(_font, text.c_str(), &extents);
    cairo_font_extents_t font;
    // Needs a usable font but no context: text can be measured before any buffer exists.
    cairo_scaled_font_extents(_font, &font);
    return Size(static_cast<float>(extents.x_advance), static_cast<float>(font.height));
}

void CanvasRenderingContext2DImpl::saveContext() {
    // Stops counting at INT_MAX so the counter cannot overflow.
    if (_context == nullptr || _saveDepth == INT_MAX) {
        return;
    }
    // Past 1024 only the counter grows. With 1030 saves, 1024 reach cairo, and the first 6
    // restores only count down.
    if (_saveDepth < kMaxSaveDepth) {
        cairo_save(_context);
    }
    ++_saveDepth;
}

void CanvasRenderingContext2DImpl::restoreContext() {
    // cairo fails a context for good on a restore without its save.
    if (_context == nullptr || _saveDepth == 0) {
        return;
    }
    --_saveDepth;
    // After the decrement, a depth below 1024 marks a save cairo really made: going from 1024 to
    // 1023 undoes the 1024th save.
    if (_saveDepth < kMaxSaveDepth) {
        cairo_restore(_context);
    }
}

void CanvasRenderingContext2DImpl::beginPath() {
    _path.clear();
}

void CanvasRenderingContext2DImpl::moveTo(float x, float y) {
    // Non-finite points are dropped without a trace, so the path goes on from the last point kept.
    if (finite(x, y)) {
        _path.push_back(PathPoint{true, x, y});
    }
}

void CanvasRenderingContext2DImpl::lineTo(float x, float y) {
    if (finite(x, y)) {
        _path.push_back(PathPoint{false, x, y});
    }
}

void CanvasRenderingContext2DImpl::stroke() {
    if (_context == nullptr || _path.empty() || !std::isfinite(_lineWidth)) {
        return;
    }
    ensureUsableContext();
    cairo_save(_context);
    // The text and rectangle drawing use cairo's path too: the canvas's own
    // path is kept here and laid down for each stroke.
    cairo_new_path(_context);
    // A lineTo with no point before it starts the path in cairo, acting as a move.
    for (const PathPoint& point : _path) {
        if (point.move) {
            cairo_move_to(_context, point.x, point.y);
        } else {
            cairo_line_to(_context, point.x, point.y);
        }
    }
    setSource(_context, _strokeStyle);
    cairo_set_line_width(_context, _lineWidth);
    // Only cairo's copy is used up: _path stays, so a second stroke draws it again until beginPath
    // clears it.
    cairo_stroke(_context);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::updateFont(const std::string& name, double fontSize, bool bold) {
    // 5000 becomes 2048, while negative and NaN sizes become 0, which then fails the scaled font
    // below.
    _fontSize = std::isfinite(fontSize) ? std::clamp(fontSize, 0.0, kMaxFontSize) : 0.0;
    if (_font != nullptr) {
        cairo_scaled_font_destroy(_font);
        _font = nullptr;
    }
    // Reset first, so that after a failed font the text calls see no font and return early, and
    // the ascender is 0.
    _ascender = 0.0;
    cairo_font_face_t* face = createCanvasFontFace(name, bold);
    cairo_matrix_t fontMatrix;
    // The font matrix scales the glyphs to the size in user units, while the identity device
    // matrix adds no further scaling.
    cairo_matrix_init_scale(&fontMatrix, _fontSize, _fontSize);
    cairo_matrix_t deviceMatrix;
    cairo_matrix_init_identity(&deviceMatrix);
    cairo_font_options_t* options = cairo_font_options_create();
    // Glyphs keep their exact positions and outlines.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &deviceMatrix, options);
    cairo_font_options_destroy(options);
    // The scaled font holds its own reference to the face, so the one from createCanvasFontFace is
    // released here.
    cairo_font_face_destroy(face);
    // A font in an error state (a size of 0, say) would fail the context it is set on.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return;
    }
    _font = font;
    // Cached so that each drawText can place its text without locking the face again.
    _ascender = canvasFontAscender(_font, _fontSize);
}

} // namespace keel
