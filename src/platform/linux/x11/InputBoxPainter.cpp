#include "platform/linux/x11/InputBoxPainter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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
constexpr char32_t kBullet = U'\u2022';
// How far past its chunk length a long paragraph's chunk may run to end
// after a space.
constexpr size_t kChunkSlack = 32;
// The field lays out at most this many characters on either side of the
// insertion point looking for a box's width of text: past a run of
// characters of no width (joiners, marks without a base) it may show less.
constexpr size_t kMaxReach = 16384;

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

bool isHardBreak(char32_t c) {
    return c == U'\n' || c == U'\r';
}

// Control characters show as spaces.
char32_t shownAs(char32_t c) {
    return c < 0x20 || c == 0x7F ? U' ' : c;
}

size_t boundaryAtOrAfter(const std::u32string& text, size_t position) {
    const size_t start = ComposedText::sequenceStart(text, position);
    return start == position ? start : ComposedText::sequenceEnd(text, position);
}

// Just after the hard break before `position` (a CR and its LF are one),
// or the text's start.
size_t paragraphStart(const std::u32string& text, size_t position) {
    while (position > 0 && !isHardBreak(text[position - 1])) {
        --position;
    }
    if (position > 0 && text[position - 1] == U'\r' && position < text.size() && text[position] == U'\n') {
        return paragraphStart(text, position - 1);
    }
    return position;
}

// Where a chunk of a long paragraph starts near `position`: the boundary at
// or after it, or just after a space shortly after that.
size_t chunkPoint(const std::u32string& text, size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    const size_t boundary = boundaryAtOrAfter(text, position);
    for (size_t i = boundary; i < text.size() && i < boundary + kChunkSlack && !isHardBreak(text[i]); ++i) {
        if (isSpace(text[i])) {
            return ComposedText::sequenceEnd(text, i);
        }
    }
    return boundary;
}

// The start of the chunk that holds `position`, in the paragraph that starts
// at `paragraph`: the paragraph's start, or its last chunk point at or
// before the position.
size_t chunkStart(const std::u32string& text, size_t position, size_t paragraph) {
    for (size_t n = (position - paragraph) / InputBoxPainter::kChunkLength; n > 0; --n) {
        const size_t point = chunkPoint(text, paragraph + n * InputBoxPainter::kChunkLength);
        if (point <= position) {
            return point;
        }
    }
    return paragraph;
}

// The end of the chunk that starts at `start`, in the paragraph that starts
// at `paragraph`: after the paragraph's hard break, or its next chunk point.
size_t chunkEnd(const std::u32string& text, size_t start, size_t paragraph) {
    size_t limit = start;
    for (size_t n = (start - paragraph) / InputBoxPainter::kChunkLength + 1; limit <= start && limit < text.size();
         ++n) {
        limit = chunkPoint(text, paragraph + n * InputBoxPainter::kChunkLength);
    }
    for (size_t i = start; i < limit; ++i) {
        if (isHardBreak(text[i])) {
            return ComposedText::sequenceEnd(text, i);
        }
    }
    return limit;
}

} // namespace

InputBoxPainter::InputBoxPainter() = default;
InputBoxPainter::~InputBoxPainter() = default;

void InputBoxPainter::layout(const Box& box, const std::u32string& text) {
    _box = box;
    if (_primary == nullptr) {
        _primary = &_fonts.primary();
        const cairo_font_extents_t extents = _primary->extents();
        _ascent = static_cast<float>(extents.ascent);
        _descent = static_cast<float>(extents.descent);
        _lineHeight = static_cast<float>(extents.height);
    }
    // The insertion point shows before the first character at or after it.
    const size_t caret = boundaryAtOrAfter(text, std::min(box.caret, text.size()));
    _clusters.clear();
    _lines.clear();
    if (box.multiLine) {
        layOutView(text, caret);
    } else {
        layOutField(text, caret);
    }
    _shown.assign(text, _stretchStart, (_clusters.empty() ? _stretchStart : _clusters.back().end) - _stretchStart);
    _caretCluster = clusterAtOrAfter(caret);
    scrollToCaret();
    rememberScroll();
}

void InputBoxPainter::resetScroll() {
    _scroll = 0.0f;
    _scrollAnchor = 0;
    _scrollAnchorOffset = 0.0f;
}

InputBoxPainter::Cluster InputBoxPainter::measure(const std::u32string& text, size_t start, size_t end) {
    Cluster cluster;
    cluster.start = start;
    cluster.end = end;
    const char32_t first = text[start];
    cluster.isLineBreak = isHardBreak(first);
    cluster.isSpace = isSpace(first);
    cluster.font = _primary;
    if (_box.secure) {
        cluster.width = static_cast<float>(cluster.font->advance(kBullet));
    } else if (cluster.isLineBreak && _box.multiLine) {
        // Breaks the line; shows nothing.
    } else {
        // The whole cluster in the font of its first character.
        cluster.font = &_fonts.fontFor(shownAs(first));
        double width = 0.0;
        for (size_t i = start; i < end; ++i) {
            width += cluster.font->advance(shownAs(text[i]));
        }
        cluster.width = static_cast<float>(width);
    }
    return cluster;
}

std::vector<InputBoxPainter::Cluster> InputBoxPainter::measureStretch(const std::u32string& text, size_t from,
                                                                      size_t to) {
    const std::vector<size_t> bounds = ComposedText::boundaries(text, from, to);
    std::vector<Cluster> clusters;
    clusters.reserve(bounds.size() - 1);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        clusters.push_back(measure(text, bounds[i], bounds[i + 1]));
    }
    return clusters;
}

void InputBoxPainter::layOutField(const std::u32string& text, size_t caret) {
    // Outward from the insertion point, the box's width each way: what shows
    // wherever the scroll position stands while the insertion point shows.
    std::vector<std::vector<Cluster>> before;
    size_t left = caret;
    float leftWidth = 0.0f;
    while (left > 0 && leftWidth < _box.width && caret - left < kMaxReach) {
        const size_t from = ComposedText::sequenceStart(text, left > kMeasureStep ? left - kMeasureStep : 0);
        before.push_back(measureStretch(text, from, left));
        for (const Cluster& cluster : before.back()) {
            leftWidth += cluster.width;
        }
        left = from;
    }
    _stretchStart = left;
    for (auto part = before.rbegin(); part != before.rend(); ++part) {
        _clusters.insert(_clusters.end(), part->begin(), part->end());
    }
    size_t right = caret;
    float rightWidth = 0.0f;
    while (right < text.size() && rightWidth < _box.width && right - caret < kMaxReach) {
        const std::vector<Cluster> after = measureStretch(text, right, std::min(text.size(), right + kMeasureStep));
        for (const Cluster& cluster : after) {
            rightWidth += cluster.width;
        }
        _clusters.insert(_clusters.end(), after.begin(), after.end());
        right = after.back().end;
    }
    float x = 0.0f;
    for (Cluster& cluster : _clusters) {
        cluster.x = x;
        x += cluster.width;
    }
    _lines.push_back(Line{0, _clusters.size(), false});
}

void InputBoxPainter::layOutView(const std::u32string& text, size_t caret) {
    _stretchStart = 0;
    if (text.empty()) {
        _lines.push_back(Line{});
        return;
    }
    // The insertion point's chunk, and whole chunks around it until a box's
    // height of lines shows each way. A paragraph's start is looked for
    // once: a long one is long to go back through.
    const size_t rows = static_cast<size_t>(std::ceil(_box.height / std::max(_lineHeight, 1.0f))) + 1;
    const size_t home = ComposedText::sequenceStart(text, std::min(caret, text.size() - 1));
    const size_t homeParagraph = paragraphStart(text, home);
    const size_t homeStart = chunkStart(text, home, homeParagraph);
    Chunk homeChunk = wrap(text, homeStart, chunkEnd(text, homeStart, homeParagraph));
    // The lines of its own before and after the insertion point's.
    const auto caretLine = std::find_if(homeChunk.lines.begin(), homeChunk.lines.end(), [&](const Line& line) {
        return line.last > line.first && homeChunk.clusters[line.last - 1].end > home;
    });
    size_t rowsBefore = static_cast<size_t>(caretLine - homeChunk.lines.begin());
    size_t rowsAfter = homeChunk.lines.size() - std::min(homeChunk.lines.size(), rowsBefore + 1);
    std::vector<Chunk> before;
    size_t start = homeStart;
    size_t paragraph = homeParagraph;
    while (start > 0 && rowsBefore < rows) {
        if (start == paragraph) {
            paragraph = paragraphStart(text, start - 1);
        }
        const size_t previous = chunkStart(text, start - 1, paragraph);
        before.push_back(wrap(text, previous, start));
        rowsBefore += before.back().lines.size();
        start = previous;
    }
    _stretchStart = start;
    for (auto chunk = before.rbegin(); chunk != before.rend(); ++chunk) {
        append(std::move(*chunk));
    }
    size_t end = homeChunk.clusters.back().end;
    append(std::move(homeChunk));
    paragraph = homeParagraph;
    while (end < text.size() && rowsAfter < rows) {
        if (isHardBreak(text[end - 1])) {
            paragraph = end;
        }
        Chunk next = wrap(text, end, chunkEnd(text, end, paragraph));
        rowsAfter += next.lines.size();
        end = next.clusters.back().end;
        append(std::move(next));
    }
    if (end == text.size() && _lines.back().endsWithBreak) {
        // The empty line after a final break.
        _lines.push_back(Line{_clusters.size(), _clusters.size(), false});
    }
}

InputBoxPainter::Chunk InputBoxPainter::wrap(const std::u32string& text, size_t start, size_t end) {
    Chunk chunk;
    chunk.clusters = measureStretch(text, start, end);
    std::vector<Cluster>& clusters = chunk.clusters;
    const float width = textArea().size.width;
    Line line;
    float x = 0.0f;
    // The cluster after the last space of the line: where a long line breaks.
    size_t wrapAt = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        Cluster& cluster = clusters[i];
        if (cluster.isLineBreak) {
            cluster.x = x;
            line.last = i + 1;
            line.endsWithBreak = true;
            chunk.lines.push_back(line);
            line = Line{i + 1, i + 1, false};
            x = 0.0f;
            wrapAt = 0;
            continue;
        }
        if (i > line.first && x + cluster.width > width) {
            // After the line's last space, or, in a word longer than the
            // line, before the character that does not fit.
            const size_t breakAt = wrapAt > line.first ? wrapAt : i;
            line.last = breakAt;
            chunk.lines.push_back(line);
            line = Line{breakAt, breakAt, false};
            x = 0.0f;
            for (size_t j = breakAt; j < i; ++j) {
                clusters[j].x = x;
                x += clusters[j].width;
            }
            wrapAt = 0;
        }
        cluster.x = x;
        x += cluster.width;
        if (cluster.isSpace) {
            wrapAt = i + 1;
        }
    }
    if (line.first < clusters.size()) {
        line.last = clusters.size();
        chunk.lines.push_back(line);
    }
    return chunk;
}

void InputBoxPainter::append(Chunk chunk) {
    const size_t offset = _clusters.size();
    for (Line line : chunk.lines) {
        line.first += offset;
        line.last += offset;
        _lines.push_back(line);
    }
    _clusters.insert(_clusters.end(), chunk.clusters.begin(), chunk.clusters.end());
}

size_t InputBoxPainter::clusterAtOrAfter(size_t position) const {
    const auto found =
        std::lower_bound(_clusters.begin(), _clusters.end(), position,
                         [](const Cluster& cluster, size_t at) { return cluster.start < at; });
    return static_cast<size_t>(found - _clusters.begin());
}

size_t InputBoxPainter::lineOfCluster(size_t index) const {
    for (size_t i = 0; i + 1 < _lines.size(); ++i) {
        if (index < _lines[i].last) {
            return i;
        }
    }
    return _lines.size() - 1;
}

float InputBoxPainter::lineEndX(const Line& line) const {
    if (line.last == line.first) {
        return 0.0f;
    }
    const Cluster& last = _clusters[line.last - 1];
    return last.x + last.width;
}

Rect InputBoxPainter::textArea() const {
    const float right = _box.width - kButtonWidth;
    if (_box.multiLine) {
        return Rect(kViewSideInset, kViewTopInset, std::max(0.0f, right - 2.0f * kViewSideInset),
                    std::max(0.0f, _box.height - 2.0f * kViewTopInset));
    }
    return Rect(kFieldInset, 0.0f, std::max(0.0f, right - 2.0f * kFieldInset), _box.height);
}

float InputBoxPainter::baselineOf(size_t line) const {
    if (_box.multiLine) {
        return kViewTopInset + static_cast<float>(line) * _lineHeight + _ascent - _scroll;
    }
    return std::round(_box.height / 2.0f + (_ascent - _descent) / 2.0f);
}

Rect InputBoxPainter::caretFrame() const {
    if (_lines.empty()) {
        return Rect();
    }
    const size_t line = lineOfCluster(_caretCluster);
    const float x = _caretCluster < _lines[line].last ? _clusters[_caretCluster].x : lineEndX(_lines[line]);
    const Rect area = textArea();
    const float scrollX = _box.multiLine ? 0.0f : _scroll;
    return Rect(area.origin.x + x - scrollX, baselineOf(line) - _ascent, kCaretWidth, _ascent + _descent);
}

float InputBoxPainter::scrollCoordinateOf(size_t position) const {
    // Outside the stretch it lies beyond either end, further than the box
    // reaches from the insertion point.
    if (position < _stretchStart) {
        return std::numeric_limits<float>::lowest();
    }
    if (position > stretchEnd()) {
        return std::numeric_limits<float>::max();
    }
    const size_t index = clusterAtOrAfter(position);
    if (_box.multiLine) {
        return static_cast<float>(lineOfCluster(index)) * _lineHeight;
    }
    return index < _clusters.size() ? _clusters[index].x : lineEndX(_lines[0]);
}

void InputBoxPainter::scrollToCaret() {
    _scroll = scrollCoordinateOf(_scrollAnchor);
    if (std::abs(_scroll) < std::numeric_limits<float>::max()) {
        _scroll += _scrollAnchorOffset;
    }
    const Rect area = textArea();
    const size_t line = lineOfCluster(_caretCluster);
    float caret;
    float extent;
    float visible;
    if (_box.multiLine) {
        caret = static_cast<float>(line) * _lineHeight;
        extent = _lineHeight;
        visible = area.size.height;
    } else {
        caret = _caretCluster < _lines[0].last ? _clusters[_caretCluster].x : lineEndX(_lines[0]);
        extent = kCaretWidth;
        visible = area.size.width;
    }
    if (caret < _scroll) {
        _scroll = caret;
    } else if (caret + extent > _scroll + visible) {
        _scroll = caret + extent - visible;
    }
    // Shorter text scrolls back rather than leave room after its end. The
    // stretch reaches past the box on both sides of the insertion point, so
    // its ends hold the scroll only at the text's ends.
    const float content = _box.multiLine ? static_cast<float>(_lines.size()) * _lineHeight
                                         : lineEndX(_lines[0]) + kCaretWidth;
    _scroll = std::max(0.0f, std::min(_scroll, content - visible));
}

void InputBoxPainter::rememberScroll() {
    if (_box.multiLine) {
        const float row = std::floor(_scroll / std::max(_lineHeight, 1.0f));
        const size_t line = std::min(static_cast<size_t>(std::max(0.0f, row)), _lines.size() - 1);
        const Line& top = _lines[line];
        _scrollAnchor = top.first < top.last ? _clusters[top.first].start : stretchEnd();
        _scrollAnchorOffset = _scroll - static_cast<float>(line) * _lineHeight;
        return;
    }
    // The last character that starts at or before the box's left edge.
    const auto after = std::upper_bound(_clusters.begin(), _clusters.end(), _scroll,
                                        [](float x, const Cluster& cluster) { return x < cluster.x; });
    if (after == _clusters.begin()) {
        _scrollAnchor = _stretchStart;
        _scrollAnchorOffset = _scroll;
        return;
    }
    _scrollAnchor = (after - 1)->start;
    _scrollAnchorOffset = _scroll - (after - 1)->x;
}

Rect InputBoxPainter::confirmButtonFrame() const {
    const float y = _box.multiLine ? 0.0f : (_box.height - kButtonHeight) / 2.0f;
    return Rect(_box.width - kButtonWidth, y, kButtonWidth, kButtonHeight);
}

bool InputBoxPainter::isOnConfirmButton(float x, float y) const {
    const Rect button = confirmButtonFrame();
    return x >= button.getMinX() && x < button.getMaxX() && y >= button.getMinY() && y < button.getMaxY();
}

size_t InputBoxPainter::caretAt(float x, float y) const {
    if (_lines.empty()) {
        return 0;
    }
    const Rect area = textArea();
    size_t lineIndex = 0;
    if (_box.multiLine && _lineHeight > 0.0f) {
        const float row = std::floor((y - kViewTopInset + _scroll) / _lineHeight);
        lineIndex = static_cast<size_t>(std::max(0.0f, std::min(row, static_cast<float>(_lines.size() - 1))));
    }
    const Line& line = _lines[lineIndex];
    const float lineX = x - area.origin.x + (_box.multiLine ? 0.0f : _scroll);
    size_t last = line.last;
    if (line.endsWithBreak || (lineIndex + 1 < _lines.size() && last > line.first && _clusters[last - 1].isSpace)) {
        // Past the end of a line that breaks: before its break or its last space.
        --last;
    }
    for (size_t i = line.first; i < last; ++i) {
        if (lineX < _clusters[i].x + _clusters[i].width / 2.0f) {
            return _clusters[i].start;
        }
    }
    return last < _clusters.size() ? _clusters[last].start : stretchEnd();
}

std::string InputBoxPainter::glyphsOf(const Cluster& cluster) const {
    if (_box.secure) {
        return StringUtils::UTF32ToUTF8(std::u32string(1, kBullet));
    }
    if (cluster.isLineBreak && _box.multiLine) {
        return std::string();
    }
    std::u32string shown = _shown.substr(cluster.start - _stretchStart, cluster.end - cluster.start);
    std::transform(shown.begin(), shown.end(), shown.begin(), shownAs);
    return StringUtils::UTF32ToUTF8(shown);
}

void InputBoxPainter::paint(cairo_t* cr) const {
    if (_lines.empty()) {
        return;
    }
    const float width = _box.width;
    const float height = _box.height;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    if (!_box.multiLine) {
        // The field's line border.
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, width - 1.0, height - 1.0);
        cairo_stroke(cr);
    }

    cairo_save(cr);
    const Rect area = textArea();
    cairo_rectangle(cr, 1.0, 1.0, std::max(0.0f, width - kButtonWidth - 1.0f), std::max(0.0f, height - 2.0f));
    cairo_clip(cr);
    cairo_font_options_t* options = InputBoxFonts::linearMetrics();
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, InputBoxFonts::kTextSize);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    const float scrollX = _box.multiLine ? 0.0f : _scroll;
    for (size_t l = 0; l < _lines.size(); ++l) {
        const float baseline = baselineOf(l);
        if (baseline + _descent < 0.0f || baseline - _ascent > height) {
            continue;
        }
        for (size_t i = _lines[l].first; i < _lines[l].last; ++i) {
            const Cluster& cluster = _clusters[i];
            const float x = area.origin.x + cluster.x - scrollX;
            if (x + cluster.width < 0.0f || x > width) {
                continue;
            }
            const std::string glyphs = glyphsOf(cluster);
            if (glyphs.empty()) {
                continue;
            }
            cairo_set_font_face(cr, cluster.font->face());
            cairo_move_to(cr, x, baseline);
            cairo_show_text(cr, glyphs.c_str());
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
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 31.0 / 255.0, 160.0 / 255.0, 20.0 / 255.0, 0.8);
    cairo_paint(cr);
    if (!_box.confirmTitle.empty()) {
        cairo_set_font_face(cr, _primary->face());
        cairo_set_font_size(cr, kTitleSize);
        cairo_text_extents_t title;
        cairo_text_extents(cr, _box.confirmTitle.c_str(), &title);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_move_to(cr, button.origin.x + (button.size.width - title.x_advance) / 2.0,
                      button.origin.y + (button.size.height + font.ascent - font.descent) / 2.0);
        cairo_show_text(cr, _box.confirmTitle.c_str());
    }
    cairo_restore(cr);
}

} // namespace keel
