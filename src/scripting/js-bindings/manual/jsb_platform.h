#pragma once

// The platform bindings: "loadFont" of the jsb object, which registers a
// font file the scripts name so that the canvas can draw with it.

#include <string>
#include <vector>

namespace se {
class Object;
}

// The fifth registration callback: defines jsb.loadFont and adds a cleanup
// hook that unregisters every loaded font and empties the family-name map.
bool register_platform_bindings(se::Object* global);

// The font families the platform lists now; names of 256 bytes or more are
// left out.
std::vector<std::string> getAvailableFontFamilyNames();

// The family a registration added: empty unless `after` is longer than
// `before`; else the first name of `after` that `before` lacks (the first of
// `after` when `before` is empty), or the last of `after` when it lacks none.
std::string getNewFontFamilyName(const std::vector<std::string>& before, const std::vector<std::string>& after);

// The path inside the first url('...') of a CSS font source, without the
// blanks around it; empty when there is none (only single quotes count).
std::string jsb_font_path_from_source(const std::string& source);
