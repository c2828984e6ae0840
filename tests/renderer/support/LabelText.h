#pragma once

// Texts for label tests that need many different glyphs.

#include <cstddef>
#include <string>

namespace keel {
class FontFreeType;
}

namespace keeltest {

// The first `count` code points from '!' on whose glyphs the font has and
// no earlier one shares (fewer when the font runs out below 0x10000).
std::u32string distinctGlyphs(const keel::FontFreeType& font, size_t count);
// `count` code points in a row from `from`.
std::u32string codePoints(char32_t from, size_t count);
// UTF-8 of code points below 0x10000.
std::string utf8Of(const std::u32string& text);

} // namespace keeltest
