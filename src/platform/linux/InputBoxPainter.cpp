/*
 * Lays out and paints the text-input box: a single-line field, or a multi-line view, with a
 * confirm button at its right. layout runs three passes in order. buildClusters splits the text at
 * ComposedText boundaries and measures each cluster with the font InputBoxFonts picks. breakLines
 * gives each cluster its x and groups clusters into lines, wrapping only when multi-line.
 * scrollToCaret moves _scroll so the caret shows. _scroll is horizontal for a field and vertical
 * for a view, and it carries over from one layout to the next; caretFrame, caretAt and paint only
 * read what layout left.
 */
#include "platform/linux/InputBoxPainter.h"

#include <algorithm>
#include <cmath>

#include "base/StringUtils.h"
#include "platform/linux/ComposedText.h"

namespace keel {

namespace {

constexpr float kTitleSize = 15.0f;
// The field's text starts inside its border; the text view's lines inside
// its insets.
constexpr float kFieldInset = 7.0f;
constexpr float kViewSideInset = 5.0f;
constexpr float kViewTopInset = 8.0f;
constexpr float kCaretWidth = 2.0f;
constexpr const char* kBullet = "\u2022";

// Only these count as places a line may wrap after; 0x3000 is the ideographic space.
bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

} // namespace

InputBoxPainter::InputBoxPainter() = default;
InputBoxPainter::~InputBoxPainter() = default;

// The primary font's metrics are read once, on the first layout. The passes depend on each other:
// breakLines needs the cluster widths, and scrollToCaret needs the lines and _caretCluster.
void InputBoxPainter::layout(const Content& content) {
    _content = content;
    if (_primary == nullptr) {
        _primary = &_fonts.primary();
        const cairo_font_extents_t extents = _primary->extents();
        _ascent = static_cast<float>(extents.ascent);
        _descent = static_cast<float>(extents.descent);
        _lineHeight = static_cast<float>(extents.height);
    }
    buildClusters();
    breakLines();
    scrollToCaret();
}

void InputBoxPainter::resetScroll() {
    _scroll = 0.0f;
}

void InputBoxPainter::buildClusters() {
    _clusters.clear();
    const std::u32string& text = _content.text;
    const std::vector<size_t> bounds = ComposedText::boundaries(text);
    const float bulletWidth = static_cast<float>(_primary->advance(U'\u2022'));
    // Each pair of neighbouring boundaries is one cluster [start, end); fewer than two boundaries
    // give no clusters.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        Cluster cluster;
        cluster.start = bounds[i];
        cluster.end = bounds[i + 1];
        const char32_t first = text[cluster.start];
        cluster.isLineBreak = first == U'\n' || first == U'\r';
        cluster.isSpace = isSpace(first);
        cluster.font = _primary;
        // Secure text shows one bullet per cluster, whatever it holds; isLineBreak is still set,
        // so a view still breaks there.
        if (_content.secure) {
            cluster.glyphs = kBullet;
            cluster.width = bulletWidth;
        } else if (cluster.isLineBreak && _content.multiLine) {
            // Breaks the line; shows nothing.
        } else {
            std::u32string shown = text.substr(cluster.start, cluster.end - cluster.start);
            for (char32_t& c : shown) {
                // Control characters and DEL are drawn and measured as spaces, so a tab, or a
                // break in a field, takes a space's width.
                if (c < 0x20 || c == 0x7F) {
                    c = U' ';
                }
            }
            // The whole cluster uses the font chosen for its first character, so combining marks
            // draw with their base's font.
            cluster.font = &_fonts.fontFor(shown[0]);
            cluster.glyphs = StringUtils::UTF32ToUTF8(shown);
            // What cairo measures for the cluster's text, a character at a time.
            double width = 0.0;
            for (char32_t c : shown) {
                width += cluster.font->advance(c);
            }
            cluster.width = static_cast<float>(width);
        }
        _clusters.push_back(std::move(cluster));
    }
    // The insertion point shows before the first character at or after it.
    _caretCluster = _clusters.size();
    // Example: for "ab" with caret 1, the caret cluster is 1; with caret 2 no cluster starts at or
    // after it, so it stays 2, one past the last, meaning the end of the text.
    for (size_t i = 0; i < _clusters.size(); ++i) {
        if (_clusters[i].start >= _content.caret) {
            _caretCluster = i;
            break;
        }
    }
}

// Each Line covers clusters [first, last). A line-break cluster ends the line it is on, at that
// line's end x. The last line is pushed after the loop, so there is at least one line even for
// empty text, which scrollToCaret's _lines[0] relies on.
void InputBoxPainter::breakLines() {
    _lines.clear();
    const float width = textArea().size.width;
    Line line;
    float x = 0.0f;
    // The cluster after the last space of the line: where a long line breaks.
    size_t wrapAt = 0;
    for (size_t i = 0; i < _clusters.size(); ++i) {
        Cluster& cluster = _clusters[i];
        if (_content.multiLine && cluster.isLineBreak) {
            cluster.x = x;
            line.last = i + 1;
            line.endsWithBreak = true;
            _lines.push_back(line);
            line = Line{i + 1, i + 1, false};
            x = 0.0f;
            wrapAt = 0;
            continue;
        }
        // i > line.first keeps at least one cluster on each line, so a cluster wider than the area
        // stays alone on its line.
        if (_content.multiLine && i > line.first && x + cluster.width > width) {
            // After the line's last space, or, in a word longer than the
            // line, before the character that does not fit.
            const size_t breakAt = wrapAt > line.first ? wrapAt : i;
            line.last = breakAt;
            _lines.push_back(line);
            line = Line{breakAt, breakAt, false};
            x = 0.0f;
            // Clusters moved to the new line are laid out again from x 0. Example: width 130, "aa
            // bb" at 30 each: the space ends at 90 (wrapAt 3), and the second b would end at 150.
            // The line breaks at 3, the first b moves to x 0 and the second follows at 30.
            for (size_t j = breakAt; j < i; ++j) {
                _clusters[j].x = x;
                x += _clusters[j].width;
            }
            wrapAt = 0;
        }
        cluster.x = x;
        x += cluster.width;
        if (cluster.isSpace) {
            // The space stays at the end of the line it follows; the next line starts after it.
            wrapAt = i + 1;
        }
    }
    line.last = _clusters.size();
    _lines.push_back(line);
}

// An index equal to a wrapped line's last belongs to the next line, so a caret at a wrap point
// shows at that line's start. An index past every line, such as the end-of-text caret, falls to
// the last line.
size_t InputBoxPainter::lineOfCluster(size_t index) const {
    for (size_t i = 0; i + 1 < _lines.size(); ++i) {
        if (index < _lines[i].last) {
            return i;
        }
    }
    return _lines.size() - 1;
}

float InputBoxPainter::lineEndX(const Line& line) const {
    // An empty line ends at 0; any other ends at its last cluster's right edge.
    if (line.last == line.first) {
        return 0.0f;
    }
    const Cluster& last = _clusters[line.last - 1];
    return last.x + last.width;
}

Rect InputBoxPainter::textArea() const {
    // The button's width comes off the right. A view insets its lines on every side, a field only
    // left and right; sizes are clamped at zero for a box smaller than its insets.
    const float right = _content.width - kButtonWidth;
    if (_content.multiLine) {
        return Rect(kViewSideInset, kViewTopInset, std::max(0.0f, right - 2.0f * kViewSideInset),
                    std::max(0.0f, _content.height - 2.0f * kViewTopInset));
    }
    return Rect(kFieldInset, 0.0f, std::max(0.0f, right - 2.0f * kFieldInset), _content.height);
}

float InputBoxPainter::baselineOf(size_t line) const {
    if (_content.multiLine) {
        // A view's lines step down by the line height and move up by the vertical scroll.
        return kViewTopInset + static_cast<float>(line) * _lineHeight + _ascent - _scroll;
    }
    // A field's one line is centred and rounded to a whole pixel: height 30, ascent 15, descent 4
    // give 15 + 5.5 = 20.5, rounded to 21.
    return std::round(_content.height / 2.0f + (_ascent - _descent) / 2.0f);
}

Rect InputBoxPainter::caretFrame() const {
    if (_lines.empty()) {
        return Rect();
    }
    const size_t line = lineOfCluster(_caretCluster);
    // A caret cluster past the line's clusters (the end of the text) sits at the line's end.
    const float x = _caretCluster < _lines[line].last ? _clusters[_caretCluster].x : lineEndX(_lines[line]);
    const Rect area = textArea();
    const float scrollX = _content.multiLine ? 0.0f : _scroll;
    return Rect(area.origin.x + x - scrollX, baselineOf(line) - _ascent, kCaretWidth, _ascent + _descent);
}

void InputBoxPainter::scrollToCaret() {
    const Rect area = textArea();
    const size_t line = lineOfCluster(_caretCluster);
    float caret;
    float extent;
    float visible;
    // A view scrolls by line positions vertically; a field scrolls to the caret's x, with the
    // caret's width as the span to show.
    if (_content.multiLine) {
        caret = static_cast<float>(line) * _lineHeight;
        extent = _lineHeight;
        visible = area.size.height;
    } else {
        caret = _caretCluster < _lines[0].last ? _clusters[_caretCluster].x : lineEndX(_lines[0]);
        extent = kCaretWidth;
        visible = area.size.width;
    }
    // Example (field): visible 200, caret at the text's end at 300: 302 > 200 moves the scroll to
    // 102, bringing the caret's right edge to the area's.
    if (caret < _scroll) {
        _scroll = caret;
    } else if (caret + extent > _scroll + visible) {
        _scroll = caret + extent - visible;
    }
    // Shorter text scrolls back rather than leave room after its end.
    const float content = _content.multiLine ? static_cast<float>(_lines.size()) * _lineHeight
                                             : lineEndX(_lines[0]) + kCaretWidth;
    // min comes before max, so text shorter than the area gives a negative bound and a scroll of
    // 0: a text ending at 150 with 200 visible gives 152 − 200 = −48, then 0.
    _scroll = std::max(0.0f, std::min(_scroll, content - visible));
}

Rect InputBoxPainter::confirmButtonFrame() const {
    // At the top right of a view; centred vertically in a field.
    const float y = _content.multiLine ? 0.0f : (_content.height - kButtonHeight) / 2.0f;
    return Rect(_content.width - kButtonWidth, y, kButtonWidth, kButtonHeight);
}

bool InputBoxPainter::isOnConfirmButton(float x, float y) const {
    const Rect button = confirmButtonFrame();
    // Half-open: a point on the right or bottom edge is outside.
    return x >= button.getMinX() && x < button.getMaxX() && y >= button.getMinY() && y < button.getMaxY();
}

size_t InputBoxPainter::caretAt(float x, float y) const {
    if (_lines.empty()) {
        return 0;
    }
    const Rect area = textArea();
    size_t lineIndex = 0;
    if (_content.multiLine && _lineHeight > 0.0f) {
        const float row = std::floor((y - kViewTopInset + _scroll) / _lineHeight);
        lineIndex = static_cast<size_t>(std::max(0.0f, std::min(row, static_cast<float>(_lines.size() - 1))));
    }
    const Line& line = _lines[lineIndex];
    const float lineX = x - area.origin.x + (_content.multiLine ? 0.0f : _scroll);
    size_t last = line.last;
    // Without this, a caret after a wrapped line's trailing space would start the next line (see
    // lineOfCluster); stopping before it keeps the caret on the tapped line. The last line's
    // trailing space is no wrap, so it stays.
    if (line.endsWithBreak || (lineIndex + 1 < _lines.size() && last > line.first && _clusters[last - 1].isSpace)) {
        // Past the end of a line that breaks: before its break or its last space.
        --last;
    }
    for (size_t i = line.first; i < last; ++i) {
        // The caret goes before a cluster when x is left of its middle: a cluster at 30 and 10
        // wide takes taps below 35, and a tap at 36 goes after it.
        if (lineX < _clusters[i].x + _clusters[i].width / 2.0f) {
            return _clusters[i].start;
        }
    }
    // Past the last cluster the caret is the text's end.
    return last < _clusters.size() ? _clusters[last].start : _content.text.size();
}

void InputBoxPainter::paint(cairo_t* cr) const {
    if (_lines.empty()) {
        return;
    }
    const float width = _content.width;
    const float height = _content.height;
    // White fills the whole box. A field also gets a one-pixel border on half-pixel coordinates,
    // so the border covers whole pixels.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    if (!_content.multiLine) {
        // The field's line border.
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, width - 1.0, height - 1.0);
        cairo_stroke(cr);
    }

    // The text and the caret are clipped to the box less its border and the button; the matching
    // restore drops this clip and the font settings before the button is drawn.
    cairo_save(cr);
    const Rect area = textArea();
    cairo_rectangle(cr, 1.0, 1.0, std::max(0.0f, width - kButtonWidth - 1.0f), std::max(0.0f, height - 2.0f));
    cairo_clip(cr);
    // The same linear metrics and text size the fonts were measured with, so glyphs land where the
    // clusters' x values say.
    cairo_font_options_t* options = InputBoxFonts::linearMetrics();
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, InputBoxFonts::kTextSize);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    const float scrollX = _content.multiLine ? 0.0f : _scroll;
    for (size_t l = 0; l < _lines.size(); ++l) {
        const float baseline = baselineOf(l);
        // Lines wholly above or below the box are skipped; below, clusters with no glyphs (a
        // view's line breaks) or wholly outside the width are skipped as well.
        if (baseline + _descent < 0.0f || baseline - _ascent > height) {
            continue;
        }
        for (size_t i = _lines[l].first; i < _lines[l].last; ++i) {
            const Cluster& cluster = _clusters[i];
            const float x = area.origin.x + cluster.x - scrollX;
            if (cluster.glyphs.empty() || x + cluster.width < 0.0f || x > width) {
                continue;
            }
            // Each cluster is set in its own face, so fallback characters draw with the font that
            // covers them.
            cairo_set_font_face(cr, cluster.font->face());
            cairo_move_to(cr, x, baseline);
            cairo_show_text(cr, cluster.glyphs.c_str());
        }
    }
    // The insertion point, in the system's tint.
    const Rect caret = caretFrame();
    cairo_set_source_rgb(cr, 0.0, 122.0 / 255.0, 1.0);
    cairo_rectangle(cr, caret.origin.x, caret.origin.y, caret.size.width, caret.size.height);
    cairo_fill(cr);
    cairo_restore(cr);

    const Rect button = confirmButtonFrame();
    cairo_rectangle(cr, button.origin.x, button.origin.y, button.size.width, button.size.height);
    // The button gets its own clip; the title is centred horizontally by its advance and
    // vertically by the font's ascent and descent.
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 31.0 / 255.0, 160.0 / 255.0, 20.0 / 255.0, 0.8);
    cairo_paint(cr);
    if (!_content.confirmTitle.empty()) {
        cairo_set_font_face(cr, _primary->face());
        cairo_set_font_size(cr, kTitleSize);
        cairo_text_extents_t title;
        cairo_text_extents(cr, _content.confirmTitle.c_str(), &title);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_move_to(cr, button.origin.x + (button.size.width - title.x_advance) / 2.0,
                      button.origin.y + (button.size.height + font.ascent - font.descent) / 2.0);
        cairo_show_text(cr, _content.confirmTitle.c_str());
    }
    // Matches the first save, dropping the button's clip.
    cairo_restore(cr);
}

} // namespace keel
