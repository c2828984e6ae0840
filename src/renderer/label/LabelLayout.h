#pragma once

// One label's text as positioned glyph quads: glyphs looked up in the shared
// atlas, lines broken and aligned inside the label's area as the layout
// block says, clamped or shrunk, and the content size told to the script
// node. The quads are then written, grouped by atlas page, into the label
// node's custom assembler.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Rect.h"
#include "math/Vec2.h"
#include "renderer/label/LabelLayoutBlock.h"
#include "renderer/label/TTFLabelAtlas.h"

namespace se {
class Object;
}

namespace keel {

namespace renderer {
class CustomAssembler;
class EffectVariant;
} // namespace renderer

class TextRenderGroup;

// What a layout asks of the label that owns it.
class LabelLayoutOwner {
public:
    virtual ~LabelLayoutOwner() = default;
    // The script component whose "node" is told the content size; null when none.
    virtual se::Object* getJsComponent() const = 0;
};

class LabelLayout {
public:
    struct TextLetter {
        Rect glyphRect;   // y up, relative to the line offset
        Rect textureRect; // normalised to the page
        int32_t pageIndex = 0;
        bool hidden = false;
    };

    struct TextLine {
        // A fresh line bounds nothing; its max bounds start at the lowest
        // float, so lines whose glyphs all lie left of or below 0 keep a
        // true size.
        float minX = FLT_MAX;
        float minY = FLT_MAX;
        float maxX = -FLT_MAX;
        float maxY = -FLT_MAX;
        Vec2 offset;
        std::vector<TextLetter> letters;
        bool hidden = false;

        Rect bounds() const { return Rect(minX, minY, maxX - minX, maxY - minY); }
        void extend(const Rect& rect);
    };

    explicit LabelLayout(LabelLayoutOwner* owner = nullptr);
    virtual ~LabelLayout();
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    // False without an atlas for the font (nothing else is set then).
    bool init(const std::string& fontPath, const std::string& text, float fontSize, float minRasterSize,
              const LabelLayoutBlock& block);
    // Lays the text out again when it changed, or always when forced.
    void updateContent(const std::string& text, bool forced);
    // False without an atlas. The atlas pages the letters come from are
    // held until the next layout or the end of this one.
    bool layout();
    // Whether the last layout left letters out for the atlas's share of new
    // glyphs per layout: laying out again adds the next ones.
    bool hasLettersToCome() const { return _lettersToCome; }
    // Resets the assembler and, when there is text, fills it: one input
    // assembler per atlas page and pass (shadow ones first), each with a copy
    // of the template effect showing its page.
    void fillAssembler(renderer::CustomAssembler* assembler, renderer::EffectVariant* templateEffect);

    bool isInitialised() const { return _initialised; }
    const std::string& getText() const { return _text; }
    const std::u32string& getText32() const { return _text32; }
    const std::vector<TextLine>& getLines() const { return _lines; }
    float getMaxLineWidth() const { return _maxLineWidth; }
    float getTotalHeight() const { return _totalHeight; }
    float getScale() const { return _scale; }
    float getShrinkScale() const { return _shrinkScale; }
    float getRasterSize() const { return _rasterSize; }
    TTFLabelAtlas* getAtlas() const { return _atlas.get(); }
    const LabelLayoutBlock& getBlock() const { return _block; }
    void setKerningEnabled(bool enabled) { _kerningEnabled = enabled; }
    TextRenderGroup* getMainGroup() const { return _mainGroup.get(); }
    TextRenderGroup* getShadowGroup() const { return _shadowGroup.get(); }

private:
    // Stores the text and its code points; malformed UTF-8 is reported and
    // lays out as no text.
    void setText(const std::string& text);
    void breakLines(const std::vector<int32_t>* kernings, std::vector<TextLine>* lines);
    void addUnderlines(std::vector<TextLine>* lines);
    void placeLines(std::vector<TextLine>* lines);
    void notifyContentSize(float width, float height);
    // Holds the pages the lines draw from and lets go of the ones held before.
    void holdPagesOf(const std::vector<TextLine>& lines);
    void releasePages();
    void addGroupLetters(TextRenderGroup* group, const Vec2& shift, uint32_t color);

    std::string _text;
    std::u32string _text32;
    std::string _fontPath;
    float _fontSize = 0;
    float _rasterSize = 0;
    float _scale = 1.0f;
    float _shrinkScale = 1.0f;
    LabelLayoutBlock _block;
    std::shared_ptr<TTFLabelAtlas> _atlas;
    bool _kerningEnabled = true;
    bool _initialised = false;
    std::vector<TextLine> _lines;
    float _maxLineWidth = FLT_MIN;
    float _totalHeight = 0;
    std::shared_ptr<TextRenderGroup> _mainGroup;
    std::shared_ptr<TextRenderGroup> _shadowGroup;
    LabelLayoutOwner* _owner = nullptr;
    std::vector<int32_t> _heldPages;
    bool _lettersToCome = false;
};

} // namespace keel
