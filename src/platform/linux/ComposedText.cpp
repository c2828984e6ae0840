/*
 * Splits UTF-32 text into extended grapheme clusters and measures and cuts it in UTF-16 units.
 * classify gives each code point a break class from a sorted range table, with Hangul syllables
 * computed. breaksBefore judges the gap before a code point from a BreakState that advance updates
 * after it, so the two run in step from a known boundary. boundaries scans forward from a
 * boundary, and sequenceStart first steps back with certainlyBreaksBefore to a position whose
 * break needs no earlier text, then scans forward from there.
 */
#include "platform/linux/ComposedText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace keel {
namespace ComposedText {

namespace {

enum class GraphemeBreak : uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT
};

// An inclusive range of code points that share one class; pictographic is the flag the
// emoji-joiner rule reads.
struct BreakRange {
    char32_t first;
    char32_t last;
    GraphemeBreak property;
    bool pictographic;
};

// Must be ordered by first, with no overlaps: classify searches on first and checks only one
// range.
const BreakRange kBreakRanges[] = {
#include "platform/linux/GraphemeBreakTable.inc"
};

struct CodePointClass {
    GraphemeBreak property = GraphemeBreak::Other;
    bool pictographic = false;
};

CodePointClass classify(char32_t c) {
    // Precomposed syllables are computed rather than tabled: 0xAC1C is 28 past the first, 28 % 28
    // == 0, so LV; 0xAC01 gives 1, so LVT.
    constexpr char32_t kHangulFirst = 0xAC00;
    constexpr char32_t kHangulLast = 0xD7A3;
    constexpr char32_t kTrailingConsonants = 28;
    if (c >= kHangulFirst && c <= kHangulLast) {
        // Each syllable block starts with a syllable of no final consonant.
        return {(c - kHangulFirst) % kTrailingConsonants == 0 ? GraphemeBreak::LV : GraphemeBreak::LVT, false};
    }
    const BreakRange* end = std::end(kBreakRanges);
    // The first range starting after c; only the range just before it can hold c.
    const BreakRange* range =
        std::upper_bound(std::begin(kBreakRanges), end, c,
                         [](char32_t value, const BreakRange& r) { return value < r.first; });
    // c lies below every range: Other, not pictographic.
    if (range == std::begin(kBreakRanges)) {
        return {};
    }
    --range;
    // c can fall in a gap past the end of the preceding range, which also gives the default class.
    return c <= range->last ? CodePointClass{range->property, range->pictographic} : CodePointClass{};
}

bool isControl(GraphemeBreak b) {
    return b == GraphemeBreak::Control || b == GraphemeBreak::CR || b == GraphemeBreak::LF;
}

// What the rules need to know of the text before a position.
struct BreakState {
    GraphemeBreak previous = GraphemeBreak::Other;
    // Inside an emoji, its extenders and a joiner: the next pictograph joins.
    bool pictographThenExtends = false;
    // True only right after a ZWJ that followed a pictograph and its Extend marks.
    bool pictographJoined = false;
    // Length of the run of regional indicators ending at previous; 0 after any other class.
    int regionalIndicators = 0;
};

// Whether a cluster boundary lies between the text seen so far and `next`.
bool breaksBefore(const BreakState& s, const CodePointClass& next) {
    const GraphemeBreak a = s.previous;
    const GraphemeBreak b = next.property;
    if (a == GraphemeBreak::CR && b == GraphemeBreak::LF) {
        return false;
    }
    // Tested before the mark rules, so a mark after a newline still starts a new cluster.
    if (isControl(a) || isControl(b)) {
        return true;
    }
    if (a == GraphemeBreak::L &&
        (b == GraphemeBreak::L || b == GraphemeBreak::V || b == GraphemeBreak::LV || b == GraphemeBreak::LVT)) {
        return false;
    }
    if ((a == GraphemeBreak::LV || a == GraphemeBreak::V) && (b == GraphemeBreak::V || b == GraphemeBreak::T)) {
        return false;
    }
    if ((a == GraphemeBreak::LVT || a == GraphemeBreak::T) && b == GraphemeBreak::T) {
        return false;
    }
    // Marks and joiners attach to what precedes them; a Prepend attaches to what follows it.
    if (b == GraphemeBreak::Extend || b == GraphemeBreak::ZWJ || b == GraphemeBreak::SpacingMark ||
        a == GraphemeBreak::Prepend) {
        return false;
    }
    if (s.pictographJoined && next.pictographic) {
        return false;
    }
    // With three indicators in a row, the third sees a count of 2 and breaks, so it starts a new
    // flag.
    if (a == GraphemeBreak::RegionalIndicator && b == GraphemeBreak::RegionalIndicator) {
        // Flags are pairs: an odd count before joins its partner.
        return s.regionalIndicators % 2 == 0;
    }
    return true;
}

// Call after breaksBefore for each code point. For pictograph, Extend, ZWJ, pictographThenExtends
// stays true through the Extend and pictographJoined becomes true at the ZWJ.
void advance(BreakState* s, const CodePointClass& c) {
    const bool extendsPictograph = s->pictographThenExtends && c.property == GraphemeBreak::Extend;
    s->pictographJoined = s->pictographThenExtends && c.property == GraphemeBreak::ZWJ;
    s->pictographThenExtends = c.pictographic || extendsPictograph;
    s->regionalIndicators = c.property == GraphemeBreak::RegionalIndicator ? s->regionalIndicators + 1 : 0;
    s->previous = c.property;
}

// Whether a sequence begins at `i` whatever came before the code point
// ahead of it: a joined emoji and the pairs of flags depend on more.
bool certainlyBreaksBefore(const std::u32string& text, size_t i) {
    if (i == 0) {
        return true;
    }
    BreakState before;
    before.previous = classify(text[i - 1]).property;
    const CodePointClass next = classify(text[i]);
    // Without the text before i, neither case can be judged, so both count as uncertain and the
    // caller steps back.
    const bool joinsEmoji = before.previous == GraphemeBreak::ZWJ && next.pictographic;
    const bool pairsFlags =
        before.previous == GraphemeBreak::RegionalIndicator && next.property == GraphemeBreak::RegionalIndicator;
    return !joinsEmoji && !pairsFlags && breaksBefore(before, next);
}

size_t unitsOf(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

} // namespace

size_t utf16Length(const std::u32string& text) {
    size_t units = 0;
    for (char32_t c : text) {
        units += unitsOf(c);
    }
    return units;
}

// cut is the latest boundary reached. For "ab" with maxUnits 1: cut becomes 1, units reach 2, and
// 1 is returned.
size_t prefixWithin(const std::u32string& text, size_t maxUnits) {
    size_t cut = 0;
    size_t units = 0;
    BreakState state;
    for (size_t i = 0; i < text.size(); ++i) {
        // units counts the code points before i, so the sequence starting at cut already
        // overflows.
        if (units > maxUnits) {
            return cut;
        }
        const CodePointClass c = classify(text[i]);
        if (i == 0 || breaksBefore(state, c)) {
            cut = i;
        }
        units += unitsOf(text[i]);
        advance(&state, c);
    }
    // The whole text fits: every code point is kept.
    return units <= maxUnits ? text.size() : cut;
}

std::vector<size_t> boundaries(const std::u32string& text) {
    return boundaries(text, 0, text.size());
}

std::vector<size_t> boundaries(const std::u32string& text, size_t from, size_t to) {
    // A from past the end is clamped, and the result is then only text.size().
    std::vector<size_t> positions{std::min(from, text.size())};
    if (from >= text.size()) {
        return positions;
    }
    // A sequence begins at `from`: what came before it changes no later break.
    BreakState state;
    advance(&state, classify(text[from]));
    for (size_t i = from + 1; i < text.size(); ++i) {
        const CodePointClass c = classify(text[i]);
        if (breaksBefore(state, c)) {
            positions.push_back(i);
            // The first boundary at or after to is kept, and the scan ends there.
            if (i >= to) {
                return positions;
            }
        }
        advance(&state, c);
    }
    positions.push_back(text.size());
    return positions;
}

size_t sequenceStart(const std::u32string& text, size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    size_t from = position;
    // Ends at 0 at the latest, where certainlyBreaksBefore is true.
    while (!certainlyBreaksBefore(text, from)) {
        --from;
    }
    // For "a", a combining mark, then "b" at position 1: from steps back to 0, bounds is {0, 2},
    // and 0 is returned.
    const std::vector<size_t> bounds = boundaries(text, from, position + 1);
    // The last one lies after the position.
    return bounds[bounds.size() - 2];
}

size_t sequenceEnd(const std::u32string& text, size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    // In the same example, position 1 gives 2.
    return boundaries(text, sequenceStart(text, position), position + 1).back();
}

} // namespace ComposedText
} // namespace keel
