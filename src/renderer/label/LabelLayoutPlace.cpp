// Where the lines go: alignment inside the area, then the overflow mode
// (none, clamp, shrink, resize height).

#include <algorithm>
#include <cmath>

#include "base/SaturatingCast.h"
#include "renderer/label/LabelLayout.h"

namespace keel {

namespace {

Rect moved(const Rect& rect, const Vec2& by) {
    return Rect(rect.origin.x + by.x, rect.origin.y + by.y, rect.size.width, rect.size.height);
}

// Cuts a line to the box: letters outside are hidden, letters across its
// edge are cut with their texture rectangles cut in proportion. The line's
// offset is folded into its letters.
void clipLine(LabelLayout::TextLine* line, const Rect& box) {
    if (line->letters.empty() || !box.intersectsRect(moved(line->bounds(), line->offset))) {
        line->hidden = true;
        return;
    }
    for (LabelLayout::TextLetter& letter : line->letters) {
        const Rect g = moved(letter.glyphRect, line->offset);
        if (!box.intersectsRect(g)) {
            letter.hidden = true;
            continue;
        }
        if (box.containsPoint(g.origin) && box.containsPoint(Vec2(g.getMaxX(), g.getMaxY()))) {
            letter.glyphRect = g;
            continue;
        }
        // Nothing of a letter without area shows; its texture cannot be cut.
        if (g.size.width == 0 || g.size.height == 0) {
            letter.hidden = true;
            continue;
        }
        const float minX = std::max(g.getMinX(), box.getMinX());
        const float minY = std::max(g.getMinY(), box.getMinY());
        const float maxX = std::min(g.getMaxX(), box.getMaxX());
        const float maxY = std::min(g.getMaxY(), box.getMaxY());
        const Rect i(minX, minY, maxX - minX, maxY - minY);
        const Rect& t = letter.textureRect;
        letter.textureRect = Rect(t.origin.x + t.size.width * (i.origin.x - g.origin.x) / g.size.width,
                                  t.origin.y + t.size.height - t.size.height * i.size.height / g.size.height -
                                      t.size.height * (i.origin.y - g.origin.y) / g.size.height,
                                  t.size.width * i.size.width / g.size.width,
                                  t.size.height * i.size.height / g.size.height);
        letter.glyphRect = i;
    }
    line->offset = Vec2();
}

} // namespace

void LabelLayout::placeLines(std::vector<TextLine>* lines) {
    const float areaWidth = static_cast<float>(saturatingCast<int32_t>(_block.width()));
    const auto areaHeight = static_cast<float>(saturatingCast<int32_t>(_block.height()));
    const float lineHeight = _block.lineHeight();
    const float ax = _block.anchorX();
    const float ay = _block.anchorY();
    const uint8_t hAlign = _block.horizontalAlign();
    const uint8_t vAlign = _block.verticalAlign();
    const uint8_t overflow = _block.overflow();

    const auto count = static_cast<float>(lines->size());
    _totalHeight = lineHeight * count;
    _shrinkScale = 1.0f;
    const float widest = _maxLineWidth;

    // The content box bounds the lines alone: were it to start as the empty
    // box at the origin, lines placed away from the origin (centred lines
    // with an anchor off the middle) would be moved by the empty part.
    Rect content(0, 0, 0, 0);
    bool hasContent = false;
    for (size_t k = 0; k < lines->size(); ++k) {
        TextLine& line = (*lines)[k];
        if (line.letters.empty()) {
            continue;
        }
        const double lineWidth = static_cast<double>(line.maxX) - line.minX;
        double xo = 0;
        switch (hAlign) {
        case LabelLayoutBlock::kLeft:
            xo = 0.5 * lineWidth - static_cast<double>(ax) * widest;
            break;
        case LabelLayoutBlock::kRight:
            xo = (1.0 - ax) * widest - 0.5 * lineWidth;
            break;
        default:
            xo = (0.5 - ax) * areaWidth;
            break;
        }
        const float yo = (1 - ay) * (_totalHeight - lineHeight) - lineHeight * static_cast<float>(k);
        line.offset.x += static_cast<float>(xo - (static_cast<double>(line.minX) + line.maxX) / 2);
        line.offset.y += yo - (line.minY + line.maxY) / 2;
        const Rect placed = moved(line.bounds(), line.offset);
        if (hasContent) {
            content.merge(placed);
        } else {
            content = placed;
            hasContent = true;
        }
    }

    const float cw = content.size.width;
    const float ch = content.size.height;
    const double centreX = content.origin.x + 0.5 * cw;
    const double centreY = content.origin.y + 0.5 * ch;

    if (overflow == LabelLayoutBlock::kShrink) {
        // Only a real content side can limit the scale; an area side of 0
        // (or less) leaves nothing to show, and nothing is divided by 0.
        float s = 1.0f;
        if (cw > 0) {
            s = std::min(s, areaWidth / cw);
        }
        if (ch > 0) {
            s = std::min(s, areaHeight / ch);
        }
        if (!(s > 0)) {
            _shrinkScale = 0;
            for (TextLine& line : *lines) {
                line.hidden = true;
            }
            return;
        }
        _shrinkScale = s;
        double x = 0;
        double y = 0;
        switch (hAlign) {
        case LabelLayoutBlock::kLeft:
            x = 0.5 * cw * s - static_cast<double>(ax) * areaWidth;
            break;
        case LabelLayoutBlock::kRight:
            x = (1.0 - ax) * areaWidth - 0.5 * cw * s;
            break;
        default:
            x = (0.5 - ax) * areaWidth;
            break;
        }
        switch (vAlign) {
        case LabelLayoutBlock::kTop:
            y = (1.0 - ay) * areaHeight - 0.5 * ch * s;
            break;
        case LabelLayoutBlock::kBottom:
            y = 0.5 * ch * s - static_cast<double>(ay) * areaHeight;
            break;
        default:
            y = (0.5 - ay) * areaHeight;
            break;
        }
        for (TextLine& line : *lines) {
            line.offset.x += static_cast<float>(x / s - centreX);
            line.offset.y += static_cast<float>(y / s - centreY);
        }
        return;
    }

    const bool none = overflow != LabelLayoutBlock::kClamp && overflow != LabelLayoutBlock::kResizeHeight;
    const double w2 = none ? cw : areaWidth;
    const double h2 = none ? ch : areaHeight;
    double x = 0;
    double y = 0;
    switch (hAlign) {
    case LabelLayoutBlock::kLeft:
        x = 0.5 * cw - ax * w2;
        break;
    case LabelLayoutBlock::kRight:
        x = (1.0 - ax) * w2 - 0.5 * cw;
        break;
    default:
        x = (0.5 - ax) * w2;
        break;
    }
    switch (vAlign) {
    case LabelLayoutBlock::kTop:
        y = (1.0 - ay) * h2 - 0.5 * ch;
        break;
    case LabelLayoutBlock::kBottom:
        y = 0.5 * ch - ay * h2;
        break;
    default:
        // The area's height, also without overflow handling.
        y = (0.5 - ay) * areaHeight;
        break;
    }
    for (TextLine& line : *lines) {
        line.offset.x += static_cast<float>(x - centreX);
        line.offset.y += static_cast<float>(y - centreY);
    }
    if (overflow == LabelLayoutBlock::kClamp) {
        const Rect box(-ax * areaWidth, -ay * areaHeight, areaWidth, areaHeight);
        for (TextLine& line : *lines) {
            clipLine(&line, box);
        }
    }
}

} // namespace keel
