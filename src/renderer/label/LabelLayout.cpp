/*
 * Turns a label's UTF-32 text into lines of positioned letter quads. Each layout pass gets kerning
 * from the face and prepares the atlas. breakLines then places and wraps glyphs, and addUnderlines
 * adds bars. holdPagesOf pins the atlas pages used, and placeLines follows. Finally the script
 * node is told the content size. init loads the atlas at max(font size, minimum raster size), and
 * _scale maps atlas pixels to the font size. Pages stay held until the next layout or destruction.
 */
#include "renderer/label/LabelLayout.h"

#include <algorithm>

#include "base/Log.h"
#include "base/SaturatingCast.h"
#include "base/StringUtils.h"
#include "renderer/label/TextRenderGroup.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {

// A fresh line starts at FLT_MAX and -FLT_MAX, so the first rect sets all four bounds.
void LabelLayout::TextLine::extend(const Rect& rect) {
    minX = std::min(minX, rect.getMinX());
    minY = std::min(minY, rect.getMinY());
    maxX = std::max(maxX, rect.getMaxX());
    maxY = std::max(maxY, rect.getMaxY());
}

LabelLayout::LabelLayout(LabelLayoutOwner* owner) : _owner(owner) {}

LabelLayout::~LabelLayout() {
    // Lets the atlas reuse the pages this label drew from.
    releasePages();
}

void LabelLayout::releasePages() {
    if (_atlas != nullptr) {
        // Pages can only be held after a layout with an atlas, so without one there is nothing to
        // release.
        _atlas->getFontAtlas()->releasePages(_heldPages);
    }
    _heldPages.clear();
}

void LabelLayout::holdPagesOf(const std::vector<TextLine>& lines) {
    // Each page is listed once, however many letters use it, so it is held once per layout.
    std::vector<int32_t> pages;
    for (const TextLine& line : lines) {
        for (const TextLetter& letter : line.letters) {
            if (std::find(pages.begin(), pages.end(), letter.pageIndex) == pages.end()) {
                pages.push_back(letter.pageIndex);
            }
        }
    }
    FontAtlas* atlas = _atlas->getFontAtlas();
    // The new ones first: pages in both are never let go in between.
    atlas->holdPages(pages);
    atlas->releasePages(_heldPages);
    _heldPages = std::move(pages);
}

bool LabelLayout::init(const std::string& fontPath, const std::string& text, float fontSize, float minRasterSize,
                       const LabelLayoutBlock& block) {
    _initialised = true;
    _block = block;
    // For example, fontSize 12 with a minimum of 32 rasterises at 32; if the atlas reports 32, the
    // scale is 0.375.
    _rasterSize = std::max(fontSize, minRasterSize);
    std::shared_ptr<TTFLabelAtlas> atlas = TTFLabelAtlasCache::getInstance()->load(fontPath, block, _rasterSize);
    if (atlas == nullptr) {
        return false;
    }
    // Must run before _atlas is replaced, because the release goes through the current atlas.
    releasePages();
    _atlas = std::move(atlas);
    _scale = fontSize / _atlas->getFontSize();
    _mainGroup = std::make_shared<TextRenderGroup>();
    if (block.hasShadow()) {
        _shadowGroup = std::make_shared<TextRenderGroup>();
    }
    _fontPath = fontPath;
    _fontSize = fontSize;
    setText(text);
    _lines.clear();
    layout();
    return true;
}

void LabelLayout::setText(const std::string& text) {
    _text = text;
    std::u32string converted;
    if (StringUtils::UTF8ToUTF32(text, converted)) {
        _text32 = std::move(converted);
        return;
    }
    // The text itself is not logged: labels may show what players typed.
    log("LabelLayout: the text (%zu bytes) is not valid UTF-8; the label shows nothing", text.size());
    _text32.clear();
}

void LabelLayout::updateContent(const std::string& text, bool forced) {
    // The same text returns early unless forced; a forced pass reuses the existing code points.
    if (text == _text && !forced) {
        return;
    }
    if (text != _text) {
        setText(text);
    }
    layout();
}

bool LabelLayout::layout() {
    if (_atlas == nullptr) {
        return false;
    }
    // Stays null when kerning is disabled or the face has none, and breakLines then adds nothing.
    std::unique_ptr<std::vector<int32_t>> kernings;
    if (_kerningEnabled) {
        kernings = _atlas->getTTF()->getHorizontalKerningForTextUTF32(_text32);
    }
    FontAtlas* atlas = _atlas->getFontAtlas();
    // Order used here: beginLayout, prepareLetters for the whole text, getLetter per letter in
    // breakLines, then isLayoutCut and takeOutOfRoomReport.
    atlas->beginLayout();
    atlas->prepareLetters(_text32, _atlas->getTTF());

    std::vector<TextLine> lines;
    _maxLineWidth = FLT_MIN;
    breakLines(kernings.get(), &lines);
    addUnderlines(&lines);
    // Read before any script runs: a label it lays out starts its own pass.
    _lettersToCome = atlas->isLayoutCut();
    if (atlas->takeOutOfRoomReport()) {
        log("LabelLayout: the %d px glyph atlas of %s has all its %d pages in use; letters that do not fit "
            "are left out",
            static_cast<int32_t>(_atlas->getFontSize()), _fontPath.c_str(), FontAtlas::kMaxPages);
    }
    // Runs after addUnderlines, so the underline glyph's page is held too.
    holdPagesOf(lines);
    placeLines(&lines);
    _lines = std::move(lines);

    const uint8_t overflow = _block.overflow();
    // kNone reports the widest line, kResizeHeight the area width; other overflow modes report
    // nothing.
    if (overflow == LabelLayoutBlock::kNone || overflow == LabelLayoutBlock::kResizeHeight) {
        // Saturating to int32 first keeps a huge block width from overflowing.
        const float areaWidth = static_cast<float>(saturatingCast<int32_t>(_block.width()));
        // Last: the script may do anything, even drop this layout.
        notifyContentSize(overflow == LabelLayoutBlock::kResizeHeight ? areaWidth : _maxLineWidth, _totalHeight);
    }
    return true;
}

void LabelLayout::breakLines(const std::vector<int32_t>* kernings, std::vector<TextLine>* lines) {
    FontAtlas* atlas = _atlas->getFontAtlas();
    FontFreeType* font = _atlas->getTTF();
    const float areaWidth = static_cast<float>(saturatingCast<int32_t>(_block.width()));
    const float spacing = _block.spacingX();
    const uint8_t overflow = _block.overflow();
    // Wrapping happens only for kResizeHeight, or for kClamp with wrap set.
    const bool wrap = overflow == LabelLayoutBlock::kResizeHeight ||
                      (overflow == LabelLayoutBlock::kClamp && _block.wrap() != 0);

    TextLine current;
    auto newLine = [&]() {
        // Empty lines are still pushed, so "a\n\nb" gives three lines, but they do not change the
        // widest width.
        if (!current.letters.empty()) {
            _maxLineWidth = std::max(_maxLineWidth, current.maxX - current.minX);
        }
        lines->push_back(std::move(current));
        current = TextLine();
    };

    float x = 0;
    for (size_t i = 0; i < _text32.size(); ++i) {
        const uint32_t c = _text32[i];
        // A carriage return only resets x: "\r\n" breaks once, and a lone CR draws over the line
        // start.
        if (c == 13) {
            x = 0;
            continue;
        }
        if (c == 10) {
            newLine();
            x = 0;
            continue;
        }
        const FontAtlas::GlyphEntry* d = atlas->getLetter(c, font);
        // Characters the atlas cannot supply are skipped without moving the pen.
        if (d == nullptr) {
            continue;
        }
        const Rect r(d->glyphRect.origin.x * _scale, d->glyphRect.origin.y * _scale, d->glyphRect.size.width * _scale,
                     d->glyphRect.size.height * _scale);
        // Entry i is the kerning between the previous character and this one, applied before this
        // letter is placed.
        if (kernings != nullptr && i < kernings->size()) {
            x += _scale * static_cast<float>((*kernings)[i]);
        }
        const float border = _scale * static_cast<float>(d->border);
        // Pen minus the distance-field border plus the scaled bearing: pen 20, border 2, bearing 1
        // gives 19.
        float left = x - border + r.origin.x;
        // Lines break at any character; a glyph wider than the area alone
        // on its line stays there (breaking would only add an empty line).
        if (wrap && !current.letters.empty()) {
            // The width the line would have with this glyph added.
            const float lineWidth = std::max(left + r.size.width, current.maxX) - std::min(left, current.minX);
            if (areaWidth < lineWidth) {
                newLine();
                x = 0;
                // The glyph moves to the new line's start, and the kerning added above is dropped
                // with the reset pen.
                left = -border + r.origin.x;
            }
        }
        TextLetter letter;
        // Converts to y up: bearing 10 and height 14 with no border put the bottom at -4, below
        // the baseline.
        letter.glyphRect = Rect(left, border - (r.origin.y + r.size.height), r.size.width, r.size.height);
        letter.textureRect = d->textureRect;
        letter.pageIndex = d->pageIndex;
        current.letters.push_back(letter);
        current.extend(letter.glyphRect);
        // Spacing is added unscaled; the advance is scaled.
        x = x + spacing + _scale * d->advance;
    }
    // The last line is always pushed, so empty text still yields one empty line.
    newLine();
}

void LabelLayout::addUnderlines(std::vector<TextLine>* lines) {
    if (_block.underline() == 0 || lines->empty()) {
        return;
    }
    // The '_' glyph is stretched into a bar of three pieces: the 30% ends of its texture keep
    // their size and the middle 40% fills the rest.
    const FontAtlas::GlyphEntry* bar = _atlas->getFontAtlas()->getLetter('_', _atlas->getTTF());
    if (bar == nullptr) {
        return;
    }
    const Rect r(bar->glyphRect.origin.x * _scale, bar->glyphRect.origin.y * _scale,
                 bar->glyphRect.size.width * _scale, bar->glyphRect.size.height * _scale);
    const float border = static_cast<float>(bar->border) * _scale;
    const Rect& t = bar->textureRect;
    for (TextLine& line : *lines) {
        // A line without letters has nothing to underline.
        if (line.letters.empty()) {
            continue;
        }
        const float w = line.maxX - line.minX;
        // Shifting by the border lines up the bar's visible pixels with the line's left edge; y
        // uses the same baseline formula as letters.
        const float x = line.minX - border;
        const float y = border - (r.origin.y + r.size.height);
        const float cap = 0.3f * r.size.width;
        TextLetter pieces[3];
        pieces[0].glyphRect = Rect(x, y, cap, r.size.height);
        pieces[0].textureRect = Rect(t.origin.x, t.origin.y, 0.3f * t.size.width, t.size.height);
        pieces[1].glyphRect = Rect(x + cap, y, w - 2 * cap, r.size.height);
        pieces[1].textureRect =
            Rect(t.origin.x + 0.3f * t.size.width, t.origin.y, 0.4f * t.size.width, t.size.height);
        pieces[2].glyphRect = Rect(x + w - cap, y, cap, r.size.height);
        pieces[2].textureRect =
            Rect(t.origin.x + 0.7f * t.size.width, t.origin.y, 0.3f * t.size.width, t.size.height);
        for (TextLetter& piece : pieces) {
            // Pieces use the '_' page, which holdPagesOf picks up because it runs afterwards.
            piece.pageIndex = bar->pageIndex;
            line.letters.push_back(piece);
        }
    }
}

void LabelLayout::notifyContentSize(float width, float height) {
    if (_owner == nullptr) {
        return;
    }
    // With no owner or no component, no size is sent.
    se::Object* component = _owner->getJsComponent();
    if (component == nullptr) {
        return;
    }
    // Held through the call: the script may let go of the component.
    component->incRef();
    se::Value node;
    // Calls node.setContentSize(width, height) with the node as this; a missing node or function
    // is skipped silently.
    if (component->getProperty("node", &node) && node.isObject()) {
        se::Object* nodeObject = node.toObject();
        se::Value setContentSize;
        if (nodeObject->getProperty("setContentSize", &setContentSize) && setContentSize.isObject() &&
            setContentSize.toObject()->isFunction()) {
            se::ValueArray args;
            args.push_back(se::Value(width));
            args.push_back(se::Value(height));
            setContentSize.toObject()->call(args, nodeObject);
        }
    }
    // Matches the incRef above, including when no call was made.
    component->decRef();
}

} // namespace keel
