#pragma once

// Composed character sequences (extended grapheme clusters): what a user
// sees as one character, and what a text cut must never split (a surrogate
// pair, a letter with its marks, an emoji sequence, a flag).

#include <cstddef>
#include <string>

namespace keel {
namespace ComposedText {

// The length of the text in UTF-16 units.
size_t utf16Length(const std::u32string& text);

// The number of code points of the longest prefix that ends where a
// composed sequence begins and has at most `maxUnits` UTF-16 units: the cut
// before the sequence that holds UTF-16 position `maxUnits`.
size_t prefixWithin(const std::u32string& text, size_t maxUnits);

} // namespace ComposedText
} // namespace keel
