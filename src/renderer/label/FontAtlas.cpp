/*
 * Keeps a map from code points to glyph places on atlas pages and fills it on demand. getLetter
 * and prepareLetters go through renderLetter, which reuses the place already made for the same
 * glyph index, enforces the pass's share and hands FreeType's bitmap to addLetter. addLetter
 * appends to the current page and calls startPage when that page is full. Each page carries a hold
 * count and the last pass that used it; startPage reuses the oldest page with no holds and no use
 * this pass, and reusePage drops that page's glyphs from both maps. _outOfRoomReported is cleared
 * whenever a page frees up, so takeOutOfRoomReport fires once per shortage.
 */
#include "renderer/label/FontAtlas.h"

#include <utility>

namespace keel {

// Pages are made only by init or, without it, by the first addLetter through startPage.
FontAtlas::FontAtlas(int32_t pixelMode, int32_t width, int32_t height, bool distanceField)
    : _width(width), _height(height), _pixelMode(pixelMode), _distanceField(distanceField) {}

FontAtlas::~FontAtlas() = default;

// Drops every glyph and page, then makes page 0 stamped as used by the current pass; with
// kMaxPages reserved, adding pages up to the limit does not reallocate _pages.
void FontAtlas::init() {
    _letters.clear();
    _codePointOfGlyph.clear();
    _pages.clear();
    _pageUses.clear();
    _pages.reserve(kMaxPages);
    _pageUses.reserve(kMaxPages);
    _pages.emplace_back();
    _pageUses.emplace_back();
    _pages.back().reinit(_pixelMode, _width, _height);
    _pageUses.back().lastPass = _pass;
    _currentPageIndex = 0;
}

void FontAtlas::beginLayout() {
    // Pages whose lastPass is an earlier pass become candidates for startPage again.
    ++_pass;
    _passGlyphs = 0;
    _passCost = 0;
    _layoutCut = false;
    _layoutOutOfRoom = false;
}

bool FontAtlas::takeOutOfRoomReport() {
    // Gives true only on the first call after a pass ran out of room; the flag is cleared by
    // reusePage and by releasePages when a hold count drops to zero.
    if (!_layoutOutOfRoom || _outOfRoomReported) {
        return false;
    }
    _outOfRoomReported = true;
    return true;
}

void FontAtlas::markUsed(const GlyphEntry& entry) {
    // Stamping the page with the current pass keeps startPage from reusing it during this pass;
    // entries with no glyph have no page to stamp.
    if (entry.valid && entry.pageIndex >= 0 && static_cast<size_t>(entry.pageIndex) < _pageUses.size()) {
        _pageUses[static_cast<size_t>(entry.pageIndex)].lastPass = _pass;
    }
}

void FontAtlas::prepareLetters(const std::u32string& text, FontFreeType* font) {
    if (font == nullptr) {
        return;
    }
    // The pages of glyphs already placed count as used first, so that no
    // new glyph of the same text takes one of them over.
    for (char32_t c : text) {
        auto found = _letters.find(c);
        if (found != _letters.end()) {
            markUsed(found->second);
        }
    }
    for (char32_t c : text) {
        // A code point repeated in the text is rendered once; one left out for share or room is
        // tried again at each occurrence and turned away at once by renderLetter's checks.
        if (_letters.find(c) == _letters.end()) {
            renderLetter(c, font);
        }
    }
}

const FontAtlas::GlyphEntry* FontAtlas::getLetter(uint32_t codePoint, FontFreeType* font) {
    auto found = _letters.find(codePoint);
    if (found != _letters.end()) {
        // An entry remembered as having no glyph is not rendered again.
        if (!found->second.valid) {
            return nullptr;
        }
        markUsed(found->second);
        return &found->second;
    }
    return font == nullptr ? nullptr : renderLetter(codePoint, font);
}

const FontAtlas::GlyphEntry* FontAtlas::renderLetter(uint32_t codePoint, FontFreeType* font) {
    const uint32_t glyphIndex = font->getGlyphIndex(codePoint);
    // Code points with the same glyph index copy the first one's entry, valid or not, instead of
    // rendering again.
    auto sameGlyph = _codePointOfGlyph.find(glyphIndex);
    if (sameGlyph != _codePointOfGlyph.end()) {
        GlyphEntry& entry = _letters[codePoint];
        entry = _letters[sameGlyph->second];
        if (!entry.valid) {
            return nullptr;
        }
        markUsed(entry);
        return &entry;
    }
    // Out of share or room: left out of this pass and not remembered, so a
    // later pass can still add it.
    if (_layoutOutOfRoom || _passGlyphs >= kMaxNewGlyphsPerLayout || _passCost >= kMaxNewPixelsPerLayout) {
        // _layoutCut records only a cut for lack of share; a cut for lack of room is already shown
        // by _layoutOutOfRoom.
        _layoutCut = _layoutCut || !_layoutOutOfRoom;
        return nullptr;
    }
    // The glyph counts against the share even when FreeType or placing fails.
    ++_passGlyphs;
    ++_renderedGlyphs;
    std::shared_ptr<FontFreeType::RenderedGlyph> rendered = font->getGlyphBitmap(codePoint, _distanceField);
    if (rendered != nullptr) {
        // The cost is pixels, times kDistanceFieldPixelCost for distance fields: a 32 x 32 field
        // glyph costs 65536, so a pass starts no new glyph after 128 of them.
        _passCost += static_cast<int64_t>(rendered->width) * rendered->height *
                      (_distanceField ? kDistanceFieldPixelCost : 1);
    }
    if (rendered == nullptr || !addLetter(codePoint, *rendered)) {
        // A failure for lack of room is not remembered, so a later pass with a reusable page can
        // place the glyph.
        if (_layoutOutOfRoom) {
            return nullptr;
        }
        // Remembered as having no glyph, so it is not rendered again at every layout.
        _letters[codePoint] = GlyphEntry();
        _codePointOfGlyph.emplace(glyphIndex, codePoint);
        return nullptr;
    }
    // Recorded only after success, so later code points with the same glyph reuse this place.
    _codePointOfGlyph.emplace(glyphIndex, codePoint);
    return &_letters[codePoint];
}

bool FontAtlas::addLetter(uint32_t codePoint, const FontFreeType::RenderedGlyph& glyph) {
    // Keeps an existing entry, including one remembered as having no glyph.
    if (_letters.find(codePoint) != _letters.end()) {
        return _letters[codePoint].valid;
    }
    // Covers an atlas whose init was never called: startPage makes the first page.
    if (_pages.empty() && !startPage()) {
        return false;
    }
    FontAtlasFrame* page = &_pages[static_cast<size_t>(_currentPageIndex)];
    if (glyph.pixelMode != _pixelMode || !page->fitsEmpty(glyph.width, glyph.height)) {
        // It would not fit even a fresh page: the current page stays in use.
        return false;
    }
    Rect placed;
    bool refused = false;
    // append gives true when nothing was placed: either the bitmap was refused, or the current
    // page is full and one new or reused page is tried.
    if (page->append(glyph.width, glyph.height, glyph.pixels, &placed, &refused)) {
        if (refused) {
            return false;
        }
        if (!startPage()) {
            _layoutOutOfRoom = true;
            return false;
        }
        page = &_pages[static_cast<size_t>(_currentPageIndex)];
        // A second failure on the fresh page leaves the glyph out without marking the pass out of
        // room.
        if (page->append(glyph.width, glyph.height, glyph.pixels, &placed)) {
            return false;
        }
    }
    GlyphEntry entry;
    const auto pageWidth = static_cast<float>(page->getWidth());
    const auto pageHeight = static_cast<float>(page->getHeight());
    // The place is widened by half a pixel each side: a 10-pixel glyph at x = 2 on a 1024 page
    // gets u = 1.5 / 1024 and width 11 / 1024.
    entry.textureRect = Rect((placed.origin.x - 0.5f) / pageWidth, (placed.origin.y - 0.5f) / pageHeight,
                             (placed.size.width + 1) / pageWidth, (placed.size.height + 1) / pageHeight);
    entry.glyphRect = glyph.rect;
    entry.advance = static_cast<float>(glyph.advance);
    entry.border = glyph.border;
    entry.pageIndex = _currentPageIndex;
    entry.valid = true;
    _letters[codePoint] = entry;
    markUsed(entry);
    return true;
}

bool FontAtlas::startPage() {
    // Below kMaxPages a new page is always added.
    if (_pages.size() < static_cast<size_t>(kMaxPages)) {
        _pages.emplace_back();
        _pageUses.emplace_back();
        _pages.back().reinit(_pixelMode, _width, _height);
        _currentPageIndex = static_cast<int32_t>(_pages.size()) - 1;
        _pageUses.back().lastPass = _pass;
        return true;
    }
    int32_t oldest = -1;
    for (size_t i = 0; i < _pageUses.size(); ++i) {
        const PageUse& use = _pageUses[i];
        // Held pages and pages used this pass are skipped; among the rest the smallest lastPass
        // wins, the lowest index on ties.
        if (use.holds > 0 || use.lastPass == _pass) {
            continue;
        }
        if (oldest < 0 || use.lastPass < _pageUses[static_cast<size_t>(oldest)].lastPass) {
            oldest = static_cast<int32_t>(i);
        }
    }
    // Every page is held or used this pass: addLetter then marks the pass out of room.
    if (oldest < 0) {
        return false;
    }
    reusePage(oldest);
    return true;
}

void FontAtlas::reusePage(int32_t pageIndex) {
    // Copies made for code points sharing a glyph carry the same pageIndex and are dropped too;
    // entries with no glyph stay.
    for (auto it = _letters.begin(); it != _letters.end();) {
        it = it->second.valid && it->second.pageIndex == pageIndex ? _letters.erase(it) : std::next(it);
    }
    // Glyph index mappings whose code point was dropped go too, so that glyph is rendered again
    // when next asked for.
    for (auto it = _codePointOfGlyph.begin(); it != _codePointOfGlyph.end();) {
        it = _letters.count(it->second) == 0 ? _codePointOfGlyph.erase(it) : std::next(it);
    }
    // A fresh texture: draws still made from the old one keep their glyphs.
    _pages[static_cast<size_t>(pageIndex)].reinit(_pixelMode, _width, _height);
    // Stamped with this pass so the page cannot be picked again during it; clearing the report
    // flag lets a later shortage be reported.
    _pageUses[static_cast<size_t>(pageIndex)].lastPass = _pass;
    _currentPageIndex = pageIndex;
    _outOfRoomReported = false;
}

void FontAtlas::holdPages(const std::vector<int32_t>& pageIndices) {
    // Each hold also stamps the page with the current pass.
    for (int32_t index : pageIndices) {
        if (index >= 0 && static_cast<size_t>(index) < _pageUses.size()) {
            ++_pageUses[static_cast<size_t>(index)].holds;
            _pageUses[static_cast<size_t>(index)].lastPass = _pass;
        }
    }
}

void FontAtlas::releasePages(const std::vector<int32_t>& pageIndices) {
    for (int32_t index : pageIndices) {
        if (index < 0 || static_cast<size_t>(index) >= _pageUses.size()) {
            continue;
        }
        PageUse& use = _pageUses[static_cast<size_t>(index)];
        // Releases on a page with no holds are ignored; a page becoming free clears the report
        // flag.
        if (use.holds > 0 && --use.holds == 0) {
            _outOfRoomReported = false;
        }
    }
}

int32_t FontAtlas::getPageHolds(int32_t pageIndex) const {
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= _pageUses.size()) {
        return 0;
    }
    return _pageUses[static_cast<size_t>(pageIndex)].holds;
}

FontAtlasFrame* FontAtlas::getFrame(int32_t pageIndex) {
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= _pages.size()) {
        return nullptr;
    }
    return &_pages[static_cast<size_t>(pageIndex)];
}

} // namespace keel
