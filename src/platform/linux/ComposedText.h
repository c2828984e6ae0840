#pragma once

// Composed character sequences (extended grapheme clusters): what a user
// sees as one character, and what a text cut must never split (a surrogate
// pair, a letter with its marks, an emoji sequence, a flag).

#include <cstddef>
#include <string>
#include <vector>

namespace keel {
namespace ComposedText {

// The length of the text in UTF-16 units.
size_t utf16Length(const std::u32string& text);

// The number of code points of the longest prefix that ends where a
// composed sequence begins and has at most `maxUnits` UTF-16 units: the cut
// before the sequence that holds UTF-16 position `maxUnits`.
size_t prefixWithin(const std::u32string& text, size_t maxUnits);

// The code-point positions where composed sequences begin, ascending, with
// the text's end last: 0 and text.size() are always there.
std::vector<size_t> boundaries(const std::u32string& text);

// The same for a stretch of a long text: from `from`, which must be a
// boundary, up to and including the first boundary at or after `to`.
std::vector<size_t> boundaries(const std::u32string& text, size_t from, size_t to);

// The boundary at or before `position`: where the composed sequence that
// holds it begins (text.size() from the end on). Reads the text only back to
// a certain boundary, which in common text is the position itself.
size_t sequenceStart(const std::u32string& text, size_t position);

// The first boundary after `position` (text.size() from the end on).
size_t sequenceEnd(const std::u32string& text, size_t position);

} // namespace ComposedText
} // namespace keel
