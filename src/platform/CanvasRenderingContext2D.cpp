/*
 * Implements the scripts' 2D context on top of CanvasRenderingContext2DImpl, along with the
 * font-string parser and the un-premultiply step it uses. The context keeps the strings the
 * scripts read back and forwards each setting, parsed, to the impl. A width or height change marks
 * the buffer dirty, and the buffer is rebuilt from the truncated sizes before the next drawing.
 * After fills, text and strokes, the impl's pixels are copied, un-premultiplied unless premultiply
 * is set, and handed to the callback. Text must be valid UTF-8 to be drawn; measuring repairs it
 * instead.
 */
#include "platform/CanvasRenderingContext2D.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/CSSColorParser.h"
#include "base/ConvertUTF.h"
#include "base/SaturatingCast.h"
#include "base/StringUtils.h"
#include "platform/linux/CanvasRenderingContext2DImpl.h"

namespace keel {
namespace {

using Impl = CanvasRenderingContext2DImpl;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordOrHyphen(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// "<blanks><digits>[.<digits>]px<blanks><family>" from `pos`, where the family
// is a run of word characters and hyphens, or a double-quoted name of word
// characters, blanks and hyphens that ends the string. `scanned` is where the
// leading blanks and digits ended.
bool matchSizeAndFamily(const std::string& s, size_t pos, std::string* size, std::string* family, size_t* scanned) {
    // Example: " 12.5px Arial" from 0 skips one blank, reads digits from index 1, takes ".5"
    // because a digit follows the point, finds "px" at 5, needs the blank after it, and gives size
    // "12.5" and family "Arial".
    const size_t n = s.size();
    size_t i = pos;
    while (i < n && isBlank(s[i])) ++i;
    const size_t digits = i;
    while (i < n && isDigit(s[i])) ++i;
    *scanned = i;
    // With no digit the match fails, but `scanned` still reports how far the blanks went, so the
    // caller can skip them.
    if (i == digits) {
        return false;
    }
    // A point without a digit after it ends the number, so "12.px" fails at the "px" check.
    if (i + 1 < n && s[i] == '.' && isDigit(s[i + 1])) {
        for (++i; i < n && isDigit(s[i]); ++i) {
        }
    }
    const size_t sizeEnd = i;
    // Near the end of the string compare sees fewer than two characters and fails.
    if (s.compare(sizeEnd, 2, "px") != 0) {
        return false;
    }
    i = sizeEnd + 2;
    const size_t blanks = i;
    while (i < n && isBlank(s[i])) ++i;
    // At least one blank must separate "px" from the family, and something must follow the blanks.
    if (i == blanks || i == n) {
        return false;
    }
    const size_t familyStart = i;
    if (isWordOrHyphen(s[i])) {
        while (i < n && isWordOrHyphen(s[i])) ++i;
        *family = s.substr(familyStart, i - familyStart);
    } else if (s[i] == '"') {
        for (++i; i < n && (isWordOrHyphen(s[i]) || s[i] == ' '); ++i) {
        }
        // The closing quote must be the last character and the name inside must be non-empty:
        // "\"Open Sans\"" matches, "\"Open Sans\" bold" does not.
        if (i == familyStart + 1 || i != n - 1 || s[i] != '"') {
            return false;
        }
        *family = s.substr(familyStart);
    } else {
        return false;
    }
    *size = s.substr(digits, sizeEnd - digits);
    return true;
}

bool isValidUTF8(const std::string& text) {
    const UTF8* p = reinterpret_cast<const UTF8*>(text.data());
    const UTF8* end = p + text.size();
    while (p < end) {
        if (!isLegalUTF8Sequence(p, end)) {
            return false;
        }
        // The step uses the lead byte's length, only after the sequence starting there was
        // accepted against `end`.
        p += getNumBytesForUTF8(*p);
    }
    return true;
}

// The buffer side for a size from the scripts: truncated toward zero, in 64
// bits (the drawing object refuses what is too large).
int64_t bufferSide(float size) {
    // For example 300.7 gives 300.
    return saturatingCast<int64_t>(size);
}

} // namespace

CanvasFont parseCanvasFont(const std::string& font) {
    // The result when no part of the string matches.
    CanvasFont result{"Arial", 30.0, false};
    std::string size;
    std::string family;
    // The leftmost place where the pattern matches, "bold" tried first there.
    for (size_t pos = 0; pos < font.size();) {
        size_t scanned = pos;
        // "bold" must start exactly at `pos`; the blanks between it and the size are taken by
        // matchSizeAndFamily. "bold 20px Arial" gives bold, 20, Arial.
        if (font.compare(pos, 4, "bold") == 0 && matchSizeAndFamily(font, pos + 4, &size, &family, &scanned)) {
            result.bold = true;
        } else if (!matchSizeAndFamily(font, pos, &size, &family, &scanned)) {
            // Starting anywhere in the blanks and digits just read ends the same way.
            pos = scanned > pos ? scanned : pos + 1;
            continue;
        }
        // Digits with a point whatever the locale; beyond a double's range a
        // size is huge or 0.
        if (std::from_chars(size.data(), size.data() + size.size(), result.size).ec ==
            std::errc::result_out_of_range) {
            // from_chars leaves the value untouched on this error, so it is set here: when a
            // non-zero digit comes before the point (or there is no point) the size is huge,
            // otherwise it is a tiny fraction and becomes 0.
            result.size = size.find_first_not_of('0') < size.find('.') ? HUGE_VAL : 0.0;
        }
        result.family = family;
        break;
    }
    return result;
}

void unpremultiplyAlpha(unsigned char* bytes, size_t count) {
    // Only whole 4-byte pixels are touched: a count of 10 handles two pixels and leaves the last 2
    // bytes.
    for (size_t i = 0; i + 4 <= count; i += 4) {
        const unsigned char alpha = bytes[i + 3];
        // A fully transparent pixel is left as it is, which also keeps alpha out of the divisor.
        if (alpha == 0) {
            continue;
        }
        for (size_t c = i; c < i + 3; ++c) {
            // Example: C 64 with A 128 gives 127.5, stored as 127; a colour above its alpha would
            // exceed 255 and is clamped.
            const float value = static_cast<float>(bytes[c]) / static_cast<float>(alpha) * 255.0f;
            bytes[c] = value >= 255.0f ? 255 : static_cast<unsigned char>(value);
        }
    }
}

CanvasGradient::CanvasGradient() {
    // The gradient prints its address on creation, destruction and each colour stop; stops are not
    // stored.
    printf("CanvasGradient constructor: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

CanvasGradient::~CanvasGradient() {
    printf("CanvasGradient destructor: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

void CanvasGradient::addColorStop(float /*offset*/, const std::string& /*color*/) {
    printf("CanvasGradient::addColorStop: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height)
    : _width(width), _height(height), _impl(std::make_unique<Impl>()) {
    // The drawing starts from the state the scripts read back.
    _impl->setLineWidth(_lineWidth);
    // The setters give the impl the parsed defaults; set_textAlign with the default "start"
    // changes nothing, leaving the impl's own alignment.
    set_fillStyle(_fillStyle);
    set_strokeStyle(_strokeStyle);
    set_textAlign(_textAlign);
    set_textBaseline(_textBaseline);
    applyFont();
    // The dirty flag still starts true, so the first drawing call rebuilds the buffer again and
    // reports it.
    _impl->recreateBuffer(bufferSide(width), bufferSide(height));
}

CanvasRenderingContext2D::~CanvasRenderingContext2D() = default;

void CanvasRenderingContext2D::recreateBufferIfNeeded() {
    if (!_isBufferSizeDirty) {
        return;
    }
    // The flag is cleared first; the buffer is then made from the current sizes.
    _isBufferSizeDirty = false;
    _impl->recreateBuffer(bufferSide(_width), bufferSide(_height));
    // The scripts receive the freshly made, blank buffer.
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::notifyBufferUpdated() {
    // With no callback, no pixels are copied at all.
    if (!_canvasBufferUpdatedCB) {
        return;
    }
    Data pixels = _impl->copyImageData();
    if (!_premultiply) {
        unpremultiplyAlpha(pixels.getBytes(), static_cast<size_t>(pixels.getSize()));
    }
    // A copy: the callback may replace itself while it runs.
    const CanvasBufferUpdatedCallback callback = _canvasBufferUpdatedCB;
    callback(pixels);
}

bool CanvasRenderingContext2D::checkText(const std::string& text, const char* operation) const {
    if (isValidUTF8(text)) {
        return true;
    }
    fprintf(stderr, "CanvasRenderingContext2D::%s failed to convert text to UTF8\n  text:\"%s\"", operation,
            text.c_str());
    fflush(stderr);
    return false;
}

void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    _impl->clearRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    _impl->fillRect(x, y, width, height);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::fillText(const std::string& text, float x, float y, float maxWidth) {
    if (text.empty()) {
        return;
    }
    recreateBufferIfNeeded();
    // The buffer is rebuilt even when the text is then refused.
    if (!checkText(text, "fillText")) {
        return;
    }
    _impl->fillText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::strokeText(const std::string& text, float x, float y, float maxWidth) {
    if (text.empty()) {
        return;
    }
    recreateBufferIfNeeded();
    if (!checkText(text, "strokeText")) {
        return;
    }
    _impl->strokeText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

Size CanvasRenderingContext2D::measureText(const std::string& text) {
    if (isValidUTF8(text)) {
        return _impl->measureText(text);
    }
    // Unlike drawing, measuring repairs invalid UTF-8 and measures the repaired text.
    std::string cleaned;
    StringUtils::UTF8LooseFix(text, cleaned);
    return _impl->measureText(cleaned);
}

CanvasGradient* CanvasRenderingContext2D::createLinearGradient(float, float, float, float) {
    // No gradient is made; the scripts get null.
    return nullptr;
}

void CanvasRenderingContext2D::save() {
    _impl->saveContext();
}

void CanvasRenderingContext2D::restore() {
    _impl->restoreContext();
}

void CanvasRenderingContext2D::beginPath() {
    _impl->beginPath();
}

void CanvasRenderingContext2D::moveTo(float x, float y) {
    _impl->moveTo(x, y);
}

void CanvasRenderingContext2D::lineTo(float x, float y) {
    _impl->lineTo(x, y);
}

void CanvasRenderingContext2D::stroke() {
    _impl->stroke();
    notifyBufferUpdated();
}

// These keep nothing, so the scripts' getters stay at their defaults.
void CanvasRenderingContext2D::setTransform(float, float, float, float, float, float) {}
void CanvasRenderingContext2D::transform(float, float, float, float, float, float) {}
void CanvasRenderingContext2D::scale(float, float) {}
void CanvasRenderingContext2D::rotate(float) {}
void CanvasRenderingContext2D::translate(float, float) {}
void CanvasRenderingContext2D::rect(float, float, float, float) {}
void CanvasRenderingContext2D::fill() {}
void CanvasRenderingContext2D::closePath() {}
void CanvasRenderingContext2D::_fillImageData(const Data&, float, float, float, float) {}

void CanvasRenderingContext2D::setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback) {
    _canvasBufferUpdatedCB = callback;
}

void CanvasRenderingContext2D::setPremultiply(bool premultiply) {
    _premultiply = premultiply;
}

void CanvasRenderingContext2D::set__width(float width) {
    _width = width;
    // Every call rebuilds the buffer and reports it, even when the width is unchanged.
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::set__height(float height) {
    _height = height;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::set_lineWidth(float width) {
    _lineWidth = width;
    _impl->setLineWidth(width);
}

// Lines are drawn with miter joins and butt caps, composited source-over:
// what these report.
void CanvasRenderingContext2D::set_lineJoin(const std::string&) {}
void CanvasRenderingContext2D::set_lineCap(const std::string&) {}
void CanvasRenderingContext2D::set_globalCompositeOperation(const std::string&) {}

void CanvasRenderingContext2D::set_font(const std::string& font) {
    // An unchanged string skips parsing and the font update.
    if (font == _font) {
        return;
    }
    _font = font;
    applyFont();
}

void CanvasRenderingContext2D::applyFont() {
    const CanvasFont font = parseCanvasFont(_font);
    _impl->updateFont(font.family, font.size, font.bold);
}

// "start" and "end" (and unknown values) leave the alignment as it is, so
// the text reported stays that of the alignment in use.
void CanvasRenderingContext2D::set_textAlign(const std::string& textAlign) {
    if (textAlign == "left") {
        _impl->setTextAlign(Impl::kAlignLeft);
    } else if (textAlign == "center" || textAlign == "middle") {
        _impl->setTextAlign(Impl::kAlignCenter);
    } else if (textAlign == "right") {
        _impl->setTextAlign(Impl::kAlignRight);
    } else {
        return;
    }
    _textAlign = textAlign;
}

void CanvasRenderingContext2D::set_textBaseline(const std::string& textBaseline) {
    if (textBaseline == "top") {
        _impl->setTextBaseLine(Impl::kBaselineTop);
    } else if (textBaseline == "middle") {
        _impl->setTextBaseLine(Impl::kBaselineMiddle);
    } else if (textBaseline == "bottom" || textBaseline == "alphabetic") {
        _impl->setTextBaseLine(Impl::kBaselineBottom);
    } else {
        return;
    }
    _textBaseline = textBaseline;
}

void CanvasRenderingContext2D::set_fillStyle(const std::string& fillStyle) {
    const CSSColorParser::Color color = CSSColorParser::parse(fillStyle);
    // Colour channels from 0 to 255 are scaled to 0 to 1; alpha is passed unscaled.
    _impl->setFillStyle(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a);
    // The string is stored as given, which is what getFillStyle returns.
    _fillStyle = fillStyle;
}

void CanvasRenderingContext2D::set_strokeStyle(const std::string& strokeStyle) {
    const CSSColorParser::Color color = CSSColorParser::parse(strokeStyle);
    _impl->setStrokeStyle(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a);
    // Same scaling as the fill style; the stored string is what getStrokeStyle returns.
    _strokeStyle = strokeStyle;
}

} // namespace keel
