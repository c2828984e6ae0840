#pragma once

// Glyphs packed into texture pages: rows of glyphs left to right with two
// pixels between them and around them; a page that is full is kept as it
// is and a fresh one started, up to kMaxPages pages. Past that a full
// atlas reuses its least recently used page that no label layout holds
// (its glyphs are dropped and rendered again when next asked for); when
// every page is held, a glyph that does not fit is left out.
//
// A label layout is one pass over the atlas (beginLayout): it renders at
// most kMaxNewGlyphsPerLayout new glyphs and about kMaxNewPixelsPerLayout
// new pixels (a distance-field pixel costs kDistanceFieldPixelCost), so
// one layout costs bounded time; the letters past that are left for the
// next pass. Pages the pass has used are never reused during it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "math/Rect.h"
#include "renderer/label/FontFreeType.h"

namespace keel {

namespace renderer {
class Texture2D;
}

// One page of an atlas: its pixels, the region not yet uploaded, the packing
// cursor, and its texture (made when first asked for, so layouts run
// without a graphics device).
class FontAtlasFrame {
public:
    // Bytes per pixel of a pixel mode: 0 = 2, 1 = 1, 2 = 3, 3 = 4, others 0.
    static int32_t bytesPerPixel(int32_t pixelMode);

    FontAtlasFrame() = default;
    virtual ~FontAtlasFrame();
    FontAtlasFrame(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame& operator=(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame(const FontAtlasFrame&) = delete;
    FontAtlasFrame& operator=(const FontAtlasFrame&) = delete;

    // An empty page: cursor at (2, 2), pixels zeroed, nothing dirty.
    void reinit(int32_t pixelMode, int32_t width, int32_t height);
    // Copies a w x h bitmap (rows of w x bytes-per-pixel bytes) to the next
    // free place and gives that place in `out`. True when the page has no
    // room for it (nothing copied). A bitmap with fewer bytes than its size
    // is refused the same way, and `refused` (when given) is set.
    bool append(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, Rect* out, bool* refused = nullptr);
    // Whether a w x h bitmap fits on this page when it is empty.
    bool fitsEmpty(int32_t w, int32_t h) const;
    // The page's texture, with the changed rows uploaded; null without a
    // graphics device.
    renderer::Texture2D* getTexture();

    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    int32_t getPixelMode() const { return _pixelMode; }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    bool isDirty() const { return (_dirtyFlags & 1u) != 0; }
    const Rect& getDirtyRegion() const { return _dirtyRegion; }

private:
    bool hasSpace(int32_t w, int32_t h);
    void releaseTexture();

    std::vector<uint8_t> _pixels;
    uint32_t _dirtyFlags = 0;
    Rect _dirtyRegion;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _cursorY = 2;
    int32_t _cursorX = 2;
    int32_t _rowHeight = 0;
    int32_t _pixelMode = 1;
    renderer::Texture2D* _texture = nullptr;
};

class FontAtlas {
public:
    // 8 MiB of 1024 x 1024 pages: thousands of glyphs at 32 px, over a
    // hundred at the largest raster size.
    static constexpr int32_t kMaxPages = 8;
    static constexpr int32_t kMaxNewGlyphsPerLayout = 1024;
    static constexpr int64_t kMaxNewPixelsPerLayout = int64_t{8} << 20;
    // A distance field takes a hundred times longer per pixel than FreeType's
    // coverage; this keeps a pass of them near the time of a plain one.
    static constexpr int64_t kDistanceFieldPixelCost = 64;

    struct GlyphEntry {
        Rect textureRect; // u, v, width, height, normalised to the page
        Rect glyphRect;   // from the rendered glyph
        int32_t pageIndex = 0;
        float advance = 0;
        int32_t border = 0;
        bool valid = false;
    };

    FontAtlas(int32_t pixelMode, int32_t width, int32_t height, bool distanceField);
    virtual ~FontAtlas();

    void init();
    // Starts a pass: a fresh share of new glyphs, and no page counted as
    // used by it yet. Without one an atlas is a single pass.
    void beginLayout();
    // Whether the pass left out glyphs for lack of its share (a later pass
    // adds them) or for lack of room (every page held or used by the pass).
    bool isLayoutCut() const { return _layoutCut; }
    bool isLayoutOutOfRoom() const { return _layoutOutOfRoom; }
    // True once after the atlas ran out of room, then again only after a
    // page was let go or reused: one report per shortage.
    bool takeOutOfRoomReport();

    // Renders and adds every code point of the text not seen yet.
    void prepareLetters(const std::u32string& text, FontFreeType* font);
    // The entry of a code point, rendering it with `font` when it is new;
    // null when it has no glyph (FreeType failed, it fits no page, or the
    // pass has no share or room left for it).
    const GlyphEntry* getLetter(uint32_t codePoint, FontFreeType* font);
    // Places a rendered glyph; false when it fits no page or no page has
    // room. A code point already present is left as it is.
    bool addLetter(uint32_t codePoint, const FontFreeType::RenderedGlyph& glyph);
    // The page of an index; null for others.
    FontAtlasFrame* getFrame(int32_t pageIndex);

    // Pages a label layout draws from: not reused while held. Every hold is
    // matched by one release of the same indices.
    void holdPages(const std::vector<int32_t>& pageIndices);
    void releasePages(const std::vector<int32_t>& pageIndices);
    int32_t getPageHolds(int32_t pageIndex) const;

    int32_t getPageCount() const { return static_cast<int32_t>(_pages.size()); }
    int32_t getCurrentPageIndex() const { return _currentPageIndex; }
    bool isDistanceField() const { return _distanceField; }
    size_t getLetterCount() const { return _letters.size(); }
    // Glyphs rendered by FreeType for this atlas so far.
    int64_t getRenderedGlyphCount() const { return _renderedGlyphs; }

private:
    struct PageUse {
        int32_t holds = 0;
        uint64_t lastPass = 0;
    };

    const GlyphEntry* renderLetter(uint32_t codePoint, FontFreeType* font);
    void markUsed(const GlyphEntry& entry);
    // Makes a page with room the current one: a new page while under
    // kMaxPages, else the least recently used page no layout holds and this
    // pass has not used. False when there is none.
    bool startPage();
    // Drops the glyphs of a page and empties it.
    void reusePage(int32_t pageIndex);

    std::unordered_map<uint32_t, GlyphEntry> _letters;
    // Code points that share a glyph (all the ones a font lacks share its
    // missing glyph) share one place in the pages.
    std::unordered_map<uint32_t, uint32_t> _codePointOfGlyph;
    std::vector<FontAtlasFrame> _pages;
    std::vector<PageUse> _pageUses;
    int32_t _currentPageIndex = 0;
    uint64_t _pass = 0;
    int32_t _passGlyphs = 0;
    int64_t _passCost = 0;
    bool _layoutCut = false;
    bool _layoutOutOfRoom = false;
    bool _outOfRoomReported = false;
    int64_t _renderedGlyphs = 0;
    int32_t _width = 1024;
    int32_t _height = 1024;
    int32_t _pixelMode = 1;
    bool _distanceField = false;
};

} // namespace keel
