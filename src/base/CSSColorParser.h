#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the CSS colour strings that scripts give a canvas as fill and stroke
// styles. Never fails: anything it cannot read is opaque black.
namespace keel {
namespace CSSColorParser {

struct Color {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    float a;  // 0..1
};

struct NamedColor {
    const char* name;
    Color color;
};

// "transparent" first, then the CSS Level 3 keywords in alphabetical order.
constexpr std::size_t kNamedColorCount = 148;
extern const NamedColor kNamedColors[];

// Accepts a named colour, "#rgb", "#rrggbb", rgb(), rgba(), hsl() and hsla().
// Spaces (code 32 only) are ignored and case does not matter.
Color parse(const std::string& text);

// One functional-form parameter as a channel: "n" (integer part, clamped)
// or "p%" (of 255, rounded, clamped).
uint8_t parseByteChannel(const std::string& param);

// One functional-form parameter as a fraction 0..1: "x" or "p%".
float parseUnitChannel(const std::string& param);

// One channel of an HSL colour for hue h (a fraction of a full turn).
float hueToChannel(float m1, float m2, float h);

// Fields between delimiters; a trailing delimiter adds no empty field and an
// empty text gives none.
std::vector<std::string> splitByDelimiter(const std::string& text, char delimiter);

}  // namespace CSSColorParser
}  // namespace keel
