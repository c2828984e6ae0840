#pragma once

// How the text-input box looks in a window: the field (one line, with a thin
// border) or the text view (wrapped lines), white, black text in the system
// font, the insertion point, and the confirm button at the right. The text
// scrolls so that the insertion point always shows; a password shows one
// bullet per character. Works in points on any cairo surface (the caller
// scales to pixels) and tells where a click lands.

#include <cairo.h>

#include <string>
#include <vector>

#include "math/Rect.h"
#include "platform/linux/InputBoxFonts.h"

namespace keel {

class InputBoxPainter {
public:
    static constexpr float kButtonWidth = 60.0f;
    static constexpr float kButtonHeight = 38.0f;

    // What the box shows, and its size in points.
    struct Content {
        std::u32string text;
        // The insertion point, in code points.
        size_t caret = 0;
        bool multiLine = false;
        bool secure = false;
        std::string confirmTitle;
        float width = 0.0f;
        float height = 0.0f;
    };

    InputBoxPainter();
    ~InputBoxPainter();
    InputBoxPainter(const InputBoxPainter&) = delete;
    InputBoxPainter& operator=(const InputBoxPainter&) = delete;

    // Lays the content out; the scroll position follows the insertion point.
    void layout(const Content& content);
    // A box that opens anew starts scrolled to its beginning.
    void resetScroll();
    // Draws the last layout at (0, 0), in points.
    void paint(cairo_t* cr) const;

    Rect confirmButtonFrame() const;
    bool isOnConfirmButton(float x, float y) const;
    // The insertion point nearest to a click at (x, y), in code points.
    size_t caretAt(float x, float y) const;
    // Where the insertion point shows, in points.
    Rect caretFrame() const;
    size_t lineCount() const { return _lines.size(); }
    // Fontconfig matches made so far.
    size_t fontMatchCount() const { return _fonts.matchCount(); }

private:
    // One composed character as shown.
    struct Cluster {
        size_t start = 0;
        size_t end = 0;
        std::string glyphs;
        const InputBoxFonts::Font* font = nullptr;
        float x = 0.0f;
        float width = 0.0f;
        bool isSpace = false;
        bool isLineBreak = false;
    };
    // Clusters [first, last) on one line.
    struct Line {
        size_t first = 0;
        size_t last = 0;
        bool endsWithBreak = false;
    };

    void buildClusters();
    void breakLines();
    size_t lineOfCluster(size_t index) const;
    float lineEndX(const Line& line) const;
    void scrollToCaret();
    Rect textArea() const;
    float baselineOf(size_t line) const;

    Content _content;
    std::vector<Cluster> _clusters;
    std::vector<Line> _lines;
    size_t _caretCluster = 0;
    float _scroll = 0.0f;

    InputBoxFonts _fonts;
    const InputBoxFonts::Font* _primary = nullptr;
    float _ascent = 0.0f;
    float _descent = 0.0f;
    float _lineHeight = 0.0f;
};

} // namespace keel
