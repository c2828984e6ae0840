#pragma once

// Fonts the scripts load at run time ("loadFont"): registered with
// fontconfig as application fonts, so that the canvas finds them by family,
// and the map from the family names the scripts gave to the families
// fontconfig lists for those files.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace keel {

// The family a script asked for -> the family registered for its font file.
// Main thread only; emptied when the script engine is cleaned up.
std::unordered_map<std::string, std::string>& getFontFamilyNameMap();

namespace FontRegistry {

// Registers the font file at `path`, whose contents (already read) are the
// `size` bytes at `bytes`, with fontconfig until unregisterAll. False with a
// description in `error` when the bytes are not a font or fontconfig refuses
// the file.
bool registerFontFile(const std::string& path, const unsigned char* bytes, size_t size, std::string* error);

// Drops every font registerFontFile added.
void unregisterAll();

// Whether fonts registerFontFile added are registered now.
bool hasApplicationFonts();

// The font families fontconfig lists now (each once, in its order).
std::vector<std::string> availableFamilyNames();

// Whether fontconfig lists a family of exactly this name (case-insensitive).
bool hasFamily(const std::string& family);

} // namespace FontRegistry
} // namespace keel
