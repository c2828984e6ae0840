#pragma once

// The 2D drawing surface behind the scripts' canvas objects: text in system
// fonts or fonts loaded by the scripts, rectangles and line paths, drawn
// into an RGBA pixel buffer that goes to a callback after every drawing
// operation (the scripts upload it as a texture). The drawing itself is the
// platform's CanvasRenderingContext2DImpl.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/Data.h"
#include "math/Size.h"

namespace keel {

class CanvasRenderingContext2DImpl;

// What a canvas font string asks for.
struct CanvasFont {
    std::string family;
    double size;
    bool bold;
};

// Finds "<size>px <family>" in the string, bold when the word "bold" comes
// right before the size (blanks between allowed); the family is a run of
// word characters and hyphens or, at the very end, a double-quoted name
// (quotes kept). Without such a part: Arial at 30 pixels, regular.
CanvasFont parseCanvasFont(const std::string& font);

// Un-premultiplies RGBA pixels in place: each colour byte C of a pixel whose
// alpha A is not 0 becomes C / A * 255, truncated and at most 255.
void unpremultiplyAlpha(unsigned char* bytes, size_t count);

// A placeholder the scripts can make; it only reports itself.
class CanvasGradient {
public:
    CanvasGradient();
    ~CanvasGradient();
    void addColorStop(float offset, const std::string& color);
};

class CanvasRenderingContext2D {
public:
    using CanvasBufferUpdatedCallback = std::function<void(const Data&)>;

    CanvasRenderingContext2D(float width, float height);
    ~CanvasRenderingContext2D();
    CanvasRenderingContext2D(const CanvasRenderingContext2D&) = delete;
    CanvasRenderingContext2D& operator=(const CanvasRenderingContext2D&) = delete;

    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    // maxWidth is not used: the whole text is drawn.
    void fillText(const std::string& text, float x, float y, float maxWidth);
    void strokeText(const std::string& text, float x, float y, float maxWidth);
    Size measureText(const std::string& text);
    CanvasGradient* createLinearGradient(float x0, float y0, float x1, float y1);

    void save();
    void restore();
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();

    // Accepted and without effect.
    void setTransform(float a, float b, float c, float d, float e, float f);
    void transform(float a, float b, float c, float d, float e, float f);
    void scale(float x, float y);
    void rotate(float angle);
    void translate(float x, float y);
    void rect(float x, float y, float width, float height);
    void fill();
    void closePath();
    void _fillImageData(const Data& imageData, float imageWidth, float imageHeight, float offsetX, float offsetY);

    void setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback);
    void setPremultiply(bool premultiply);

    void set__width(float width);
    void set__height(float height);
    void set_lineWidth(float width);
    void set_lineJoin(const std::string& lineJoin);
    void set_lineCap(const std::string& lineCap);
    void set_font(const std::string& font);
    void set_textAlign(const std::string& textAlign);
    void set_textBaseline(const std::string& textBaseline);
    void set_fillStyle(const std::string& fillStyle);
    void set_strokeStyle(const std::string& strokeStyle);
    void set_globalCompositeOperation(const std::string& operation);

    // What the scripts read back: what the drawing uses.
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    float getLineWidth() const { return _lineWidth; }
    const std::string& getLineJoin() const { return _lineJoin; }
    const std::string& getLineCap() const { return _lineCap; }
    const std::string& getFont() const { return _font; }
    const std::string& getTextAlign() const { return _textAlign; }
    const std::string& getTextBaseline() const { return _textBaseline; }
    const std::string& getFillStyle() const { return _fillStyle; }
    const std::string& getStrokeStyle() const { return _strokeStyle; }
    const std::string& getGlobalCompositeOperation() const { return _globalCompositeOperation; }
    bool getPremultiply() const { return _premultiply; }

private:
    void recreateBufferIfNeeded();
    void notifyBufferUpdated();
    void applyFont();
    // Whether the text is valid UTF-8; if not, prints the refusal of `operation`.
    bool checkText(const std::string& text, const char* operation) const;

    float _width;
    float _height;
    float _lineWidth = 1.0f;
    std::string _lineJoin = "miter";
    std::string _lineCap = "butt";
    std::string _font = "10px sans-serif";
    std::string _textAlign = "start";
    std::string _textBaseline = "alphabetic";
    std::string _fillStyle = "#000";
    std::string _strokeStyle = "#000";
    std::string _globalCompositeOperation = "source-over";
    CanvasBufferUpdatedCallback _canvasBufferUpdatedCB;
    std::unique_ptr<CanvasRenderingContext2DImpl> _impl;
    bool _isBufferSizeDirty = true;
    bool _premultiply = false;
};

} // namespace keel
