#pragma once

// The drawing object behind keel::CanvasRenderingContext2D on Linux: a cairo
// image surface over the canvas's pixels, text in fontconfig fonts through
// cairo-ft, rectangles and one line path. The surface keeps cairo's pixel
// format (premultiplied, native-endian ARGB32); copyImageData gives the
// canvas's R, G, B, A byte order.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Data.h"
#include "math/Color.h"
#include "math/Size.h"
#include "math/Vec2.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace keel {

class CanvasRenderingContext2DImpl {
public:
    enum TextAlign { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
    enum TextBaseline { kBaselineTop = 0, kBaselineMiddle = 1, kBaselineBottom = 2 };

    // A buffer of more bytes than this, or wider or higher than cairo's
    // image surfaces go, is refused: the canvas gets a 1 x 1 buffer instead.
    static constexpr int64_t kMaxBufferBytes = int64_t{1} << 28;
    static constexpr int64_t kMaxBufferSide = 32767;
    // Larger fonts are drawn at this size: glyphs are rasterised whole.
    static constexpr double kMaxFontSize = 2048.0;

    CanvasRenderingContext2DImpl();
    ~CanvasRenderingContext2DImpl();
    CanvasRenderingContext2DImpl(const CanvasRenderingContext2DImpl&) = delete;
    CanvasRenderingContext2DImpl& operator=(const CanvasRenderingContext2DImpl&) = delete;

    // A new zeroed buffer; sizes below 1 become 1. False when the size was
    // refused or could not be allocated (the buffer is then 1 x 1).
    bool recreateBuffer(int64_t width, int64_t height);
    int getBufferWidth() const { return _width; }
    int getBufferHeight() const { return _height; }
    // A copy of the pixels as R, G, B, A bytes, premultiplied, top row first.
    Data copyImageData();

    // Clears the rectangle (nothing when its width or height rounded down is
    // below 1).
    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    // The text must be valid UTF-8; maxWidth is not used.
    void fillText(const std::string& text, float x, float y, float maxWidth);
    void strokeText(const std::string& text, float x, float y, float maxWidth);
    // The advance width and the line height of valid UTF-8 text.
    Size measureText(const std::string& text);

    void saveContext();
    void restoreContext();
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();

    void setLineWidth(float width) { _lineWidth = width; }
    void setTextAlign(TextAlign align) { _textAlign = align; }
    void setTextBaseLine(TextBaseline baseline) { _textBaseLine = baseline; }
    void setFillStyle(float r, float g, float b, float a) { _fillStyle = Color4F(r, g, b, a); }
    void setStrokeStyle(float r, float g, float b, float a) { _strokeStyle = Color4F(r, g, b, a); }
    void updateFont(const std::string& name, double fontSize, bool bold);

    const Color4F& getFillStyle() const { return _fillStyle; }
    const Color4F& getStrokeStyle() const { return _strokeStyle; }
    float getLineWidth() const { return _lineWidth; }
    TextAlign getTextAlign() const { return _textAlign; }
    TextBaseline getTextBaseLine() const { return _textBaseLine; }
    double getFontSize() const { return _fontSize; }

    // The top-left point of the text's line box for a text of the given
    // width drawn at (x, y): x moves by the alignment, y by the baseline
    // and up by the ascender.
    static Vec2 convertDrawPoint(float x, float y, double textWidth, TextAlign align, TextBaseline baseline,
                                 double fontSize, double ascender);

private:
    struct PathPoint {
        bool move;
        double x;
        double y;
    };

    // A context in an error state draws nothing ever again: it is made anew.
    void ensureUsableContext();
    // A font that failed (text cairo could not read, say) would fail the context.
    bool usableFont() const;
    void releaseSurface();
    void drawText(const std::string& text, float x, float y, bool filled);

    cairo_surface_t* _surface = nullptr;
    cairo_t* _context = nullptr;
    int _width = 0;
    int _height = 0;
    cairo_scaled_font_t* _font = nullptr;
    double _fontSize = 0.0;
    double _ascender = 0.0;
    std::vector<PathPoint> _path;
    // Nesting of the scripts' save calls; deeper ones are counted only.
    int _saveDepth = 0;
    TextAlign _textAlign = kAlignLeft;
    TextBaseline _textBaseLine = kBaselineBottom;
    Color4F _fillStyle;
    Color4F _strokeStyle;
    float _lineWidth = 0.0f;
};

} // namespace keel
