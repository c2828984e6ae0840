#pragma once

// How the text-input box looks in a window: the field (one line, with a thin
// border) or the text view (wrapped lines), white, black text in the system
// font, the insertion point, and the confirm button at the right. The text
// scrolls so that the insertion point always shows; a password shows one
// bullet per character. Works in points on any cairo surface (the caller
// scales to pixels) and tells where a click lands.
//
// A text is measured only as far as the box can show around the insertion
// point: the field a box's width of it each way, the text view the stretch
// it wraps that holds the insertion point and a box's height of lines each
// way. The text view wraps each paragraph from its start, and a paragraph
// longer than kChunkLength characters from every kChunkLength-th one as well
// (just after a space when one is near), so that where its lines break is
// found without reading all of it.

#include <cairo.h>

#include <string>
#include <vector>

#include "math/Rect.h"
#include "platform/linux/x11/InputBoxFonts.h"

namespace keel {

class InputBoxPainter {
public:
    static constexpr float kButtonWidth = 60.0f;
    static constexpr float kButtonHeight = 38.0f;
    // Characters the field measures at a time, outward from the insertion point.
    static constexpr size_t kMeasureStep = 64;
    static constexpr size_t kChunkLength = 4096;

    // How the box is set up: all it shows but its text, and its size in points.
    struct Box {
        // The insertion point, in code points.
        size_t caret = 0;
        bool multiLine = false;
        bool secure = false;
        std::string confirmTitle;
        float width = 0.0f;
        float height = 0.0f;
    };
    // What the box shows.
    struct Content : Box {
        std::u32string text;
    };

    InputBoxPainter();
    ~InputBoxPainter();
    InputBoxPainter(const InputBoxPainter&) = delete;
    InputBoxPainter& operator=(const InputBoxPainter&) = delete;

    // Lays the content out; the scroll position follows the insertion point.
    void layout(const Content& content) { layout(content, content.text); }
    // The same for a text the caller keeps: it is read, not copied.
    void layout(const Box& box, const std::u32string& text);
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
    // What the last layout measured: its lines and composed characters.
    size_t lineCount() const { return _lines.size(); }
    size_t clusterCount() const { return _clusters.size(); }
    // The box's fonts are read on a helper thread from the painter's making
    // on; the first layout waits for them, or this.
    void waitForFonts() { _fonts.waitUntilRead(); }
    // Fontconfig searches made so far, and the fallback fonts opened.
    size_t fontMatchCount() { return _fonts.matchCount(); }
    size_t fallbackFontCount() { return _fonts.openedFallbackCount(); }

private:
    // One composed character as shown; positions in the whole text.
    struct Cluster {
        size_t start = 0;
        size_t end = 0;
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

    // A stretch of the view that starts a line, wrapped; its lines count
    // its own clusters.
    struct Chunk {
        std::vector<Cluster> clusters;
        std::vector<Line> lines;
    };

    Cluster measure(const std::u32string& text, size_t start, size_t end);
    // The clusters from boundary `from` to the first boundary at or after `to`.
    std::vector<Cluster> measureStretch(const std::u32string& text, size_t from, size_t to);
    void layOutField(const std::u32string& text, size_t caret);
    void layOutView(const std::u32string& text, size_t caret);
    Chunk wrap(const std::u32string& text, size_t start, size_t end);
    void append(Chunk chunk);
    size_t stretchEnd() const { return _stretchStart + _shown.size(); }
    // The first cluster that starts at or after a text position.
    size_t clusterAtOrAfter(size_t position) const;
    size_t lineOfCluster(size_t index) const;
    float lineEndX(const Line& line) const;
    // Where a text position stands along the scroll direction.
    float scrollCoordinateOf(size_t position) const;
    void scrollToCaret();
    void rememberScroll();
    Rect textArea() const;
    float baselineOf(size_t line) const;
    std::string glyphsOf(const Cluster& cluster) const;

    Box _box;
    // The laid-out stretch of the text, from _stretchStart on; coordinates
    // (x, line numbers, the scroll position) count from its start.
    size_t _stretchStart = 0;
    std::u32string _shown;
    std::vector<Cluster> _clusters;
    std::vector<Line> _lines;
    size_t _caretCluster = 0;
    float _scroll = 0.0f;
    // The scroll position kept in text terms, for a layout whose stretch
    // starts elsewhere: the character (the field) or the line start (the
    // view) at the box's edge, and how far past it the edge is.
    size_t _scrollAnchor = 0;
    float _scrollAnchorOffset = 0.0f;

    InputBoxFonts _fonts;
    const InputBoxFonts::Font* _primary = nullptr;
    float _ascent = 0.0f;
    float _descent = 0.0f;
    float _lineHeight = 0.0f;
};

} // namespace keel
