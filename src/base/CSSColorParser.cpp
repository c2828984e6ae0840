/*
 * Turns a CSS colour string into an RGBA colour. parse lower-cases the text and drops spaces. It
 * then tries the keyword table, then the hex forms when the text starts with '#', and otherwise
 * the functional forms rgb(), rgba(), hsl() and hsla(). The functional path splits the parameters
 * on commas and reads each one with parseByteChannel or parseUnitChannel; the HSL forms also go
 * through wrapHue and hueToChannel. Any path that cannot read its input returns opaque black, and
 * channels and alpha are clamped into range, so no input makes parse fail.
 */
#include "base/CSSColorParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace keel {
namespace CSSColorParser {

// A constant array: built at compile time, so there is nothing to set up at
// start-up and nothing to free at exit.
constexpr NamedColor kNamedColors[] = {
    {"transparent", {0, 0, 0, 0.0f}},
    {"aliceblue", {240, 248, 255, 1.0f}},
    {"antiquewhite", {250, 235, 215, 1.0f}},
    {"aqua", {0, 255, 255, 1.0f}},
    {"aquamarine", {127, 255, 212, 1.0f}},
    {"azure", {240, 255, 255, 1.0f}},
    {"beige", {245, 245, 220, 1.0f}},
    {"bisque", {255, 228, 196, 1.0f}},
    {"black", {0, 0, 0, 1.0f}},
    {"blanchedalmond", {255, 235, 205, 1.0f}},
    {"blue", {0, 0, 255, 1.0f}},
    {"blueviolet", {138, 43, 226, 1.0f}},
    {"brown", {165, 42, 42, 1.0f}},
    {"burlywood", {222, 184, 135, 1.0f}},
    {"cadetblue", {95, 158, 160, 1.0f}},
    {"chartreuse", {127, 255, 0, 1.0f}},
    {"chocolate", {210, 105, 30, 1.0f}},
    {"coral", {255, 127, 80, 1.0f}},
    {"cornflowerblue", {100, 149, 237, 1.0f}},
    {"cornsilk", {255, 248, 220, 1.0f}},
    {"crimson", {220, 20, 60, 1.0f}},
    {"cyan", {0, 255, 255, 1.0f}},
    {"darkblue", {0, 0, 139, 1.0f}},
    {"darkcyan", {0, 139, 139, 1.0f}},
    {"darkgoldenrod", {184, 134, 11, 1.0f}},
    {"darkgray", {169, 169, 169, 1.0f}},
    {"darkgreen", {0, 100, 0, 1.0f}},
    {"darkgrey", {169, 169, 169, 1.0f}},
    {"darkkhaki", {189, 183, 107, 1.0f}},
    {"darkmagenta", {139, 0, 139, 1.0f}},
    {"darkolivegreen", {85, 107, 47, 1.0f}},
    {"darkorange", {255, 140, 0, 1.0f}},
    {"darkorchid", {153, 50, 204, 1.0f}},
    {"darkred", {139, 0, 0, 1.0f}},
    {"darksalmon", {233, 150, 122, 1.0f}},
    {"darkseagreen", {143, 188, 143, 1.0f}},
    {"darkslateblue", {72, 61, 139, 1.0f}},
    {"darkslategray", {47, 79, 79, 1.0f}},
    {"darkslategrey", {47, 79, 79, 1.0f}},
    {"darkturquoise", {0, 206, 209, 1.0f}},
    {"darkviolet", {148, 0, 211, 1.0f}},
    {"deeppink", {255, 20, 147, 1.0f}},
    {"deepskyblue", {0, 191, 255, 1.0f}},
    {"dimgray", {105, 105, 105, 1.0f}},
    {"dimgrey", {105, 105, 105, 1.0f}},
    {"dodgerblue", {30, 144, 255, 1.0f}},
    {"firebrick", {178, 34, 34, 1.0f}},
    {"floralwhite", {255, 250, 240, 1.0f}},
    {"forestgreen", {34, 139, 34, 1.0f}},
    {"fuchsia", {255, 0, 255, 1.0f}},
    {"gainsboro", {220, 220, 220, 1.0f}},
    {"ghostwhite", {248, 248, 255, 1.0f}},
    {"gold", {255, 215, 0, 1.0f}},
    {"goldenrod", {218, 165, 32, 1.0f}},
    {"gray", {128, 128, 128, 1.0f}},
    {"green", {0, 128, 0, 1.0f}},
    {"greenyellow", {173, 255, 47, 1.0f}},
    {"grey", {128, 128, 128, 1.0f}},
    {"honeydew", {240, 255, 240, 1.0f}},
    {"hotpink", {255, 105, 180, 1.0f}},
    {"indianred", {205, 92, 92, 1.0f}},
    {"indigo", {75, 0, 130, 1.0f}},
    {"ivory", {255, 255, 240, 1.0f}},
    {"khaki", {240, 230, 140, 1.0f}},
    {"lavender", {230, 230, 250, 1.0f}},
    {"lavenderblush", {255, 240, 245, 1.0f}},
    {"lawngreen", {124, 252, 0, 1.0f}},
    {"lemonchiffon", {255, 250, 205, 1.0f}},
    {"lightblue", {173, 216, 230, 1.0f}},
    {"lightcoral", {240, 128, 128, 1.0f}},
    {"lightcyan", {224, 255, 255, 1.0f}},
    {"lightgoldenrodyellow", {250, 250, 210, 1.0f}},
    {"lightgray", {211, 211, 211, 1.0f}},
    {"lightgreen", {144, 238, 144, 1.0f}},
    {"lightgrey", {211, 211, 211, 1.0f}},
    {"lightpink", {255, 182, 193, 1.0f}},
    {"lightsalmon", {255, 160, 122, 1.0f}},
    {"lightseagreen", {32, 178, 170, 1.0f}},
    {"lightskyblue", {135, 206, 250, 1.0f}},
    {"lightslategray", {119, 136, 153, 1.0f}},
    {"lightslategrey", {119, 136, 153, 1.0f}},
    {"lightsteelblue", {176, 196, 222, 1.0f}},
    {"lightyellow", {255, 255, 224, 1.0f}},
    {"lime", {0, 255, 0, 1.0f}},
    {"limegreen", {50, 205, 50, 1.0f}},
    {"linen", {250, 240, 230, 1.0f}},
    {"magenta", {255, 0, 255, 1.0f}},
    {"maroon", {128, 0, 0, 1.0f}},
    {"mediumaquamarine", {102, 205, 170, 1.0f}},
    {"mediumblue", {0, 0, 205, 1.0f}},
    {"mediumorchid", {186, 85, 211, 1.0f}},
    {"mediumpurple", {147, 112, 219, 1.0f}},
    {"mediumseagreen", {60, 179, 113, 1.0f}},
    {"mediumslateblue", {123, 104, 238, 1.0f}},
    {"mediumspringgreen", {0, 250, 154, 1.0f}},
    {"mediumturquoise", {72, 209, 204, 1.0f}},
    {"mediumvioletred", {199, 21, 133, 1.0f}},
    {"midnightblue", {25, 25, 112, 1.0f}},
    {"mintcream", {245, 255, 250, 1.0f}},
    {"mistyrose", {255, 228, 225, 1.0f}},
    {"moccasin", {255, 228, 181, 1.0f}},
    {"navajowhite", {255, 222, 173, 1.0f}},
    {"navy", {0, 0, 128, 1.0f}},
    {"oldlace", {253, 245, 230, 1.0f}},
    {"olive", {128, 128, 0, 1.0f}},
    {"olivedrab", {107, 142, 35, 1.0f}},
    {"orange", {255, 165, 0, 1.0f}},
    {"orangered", {255, 69, 0, 1.0f}},
    {"orchid", {218, 112, 214, 1.0f}},
    {"palegoldenrod", {238, 232, 170, 1.0f}},
    {"palegreen", {152, 251, 152, 1.0f}},
    {"paleturquoise", {175, 238, 238, 1.0f}},
    {"palevioletred", {219, 112, 147, 1.0f}},
    {"papayawhip", {255, 239, 213, 1.0f}},
    {"peachpuff", {255, 218, 185, 1.0f}},
    {"peru", {205, 133, 63, 1.0f}},
    {"pink", {255, 192, 203, 1.0f}},
    {"plum", {221, 160, 221, 1.0f}},
    {"powderblue", {176, 224, 230, 1.0f}},
    {"purple", {128, 0, 128, 1.0f}},
    {"red", {255, 0, 0, 1.0f}},
    {"rosybrown", {188, 143, 143, 1.0f}},
    {"royalblue", {65, 105, 225, 1.0f}},
    {"saddlebrown", {139, 69, 19, 1.0f}},
    {"salmon", {250, 128, 114, 1.0f}},
    {"sandybrown", {244, 164, 96, 1.0f}},
    {"seagreen", {46, 139, 87, 1.0f}},
    {"seashell", {255, 245, 238, 1.0f}},
    {"sienna", {160, 82, 45, 1.0f}},
    {"silver", {192, 192, 192, 1.0f}},
    {"skyblue", {135, 206, 235, 1.0f}},
    {"slateblue", {106, 90, 205, 1.0f}},
    {"slategray", {112, 128, 144, 1.0f}},
    {"slategrey", {112, 128, 144, 1.0f}},
    {"snow", {255, 250, 250, 1.0f}},
    {"springgreen", {0, 255, 127, 1.0f}},
    {"steelblue", {70, 130, 180, 1.0f}},
    {"tan", {210, 180, 140, 1.0f}},
    {"teal", {0, 128, 128, 1.0f}},
    {"thistle", {216, 191, 216, 1.0f}},
    {"tomato", {255, 99, 71, 1.0f}},
    {"turquoise", {64, 224, 208, 1.0f}},
    {"violet", {238, 130, 238, 1.0f}},
    {"wheat", {245, 222, 179, 1.0f}},
    {"white", {255, 255, 255, 1.0f}},
    {"whitesmoke", {245, 245, 245, 1.0f}},
    {"yellow", {255, 255, 0, 1.0f}},
    {"yellowgreen", {154, 205, 50, 1.0f}},
};
// Keeps the table and kNamedColorCount in step: adding or removing an entry without changing the
// count stops the build.
static_assert(std::size(kNamedColors) == kNamedColorCount, "named colour table size");

namespace {

// The result for any input that no parsing path can read.
constexpr Color kOpaqueBlack{0, 0, 0, 1.0f};

// A NaN (a parameter such as "nan") ends at the lower bound, so no NaN
// reaches a channel or the alpha.
float clampFloat(float value, float low, float high) {
    // Infinity clamps to high and minus infinity to low; for example clampFloat(1.5f, 0, 1) is 1
    // and clampFloat(-0.2f, 0, 1) is 0.
    return value > low ? (value < high ? value : high) : low;
}

// Halves round away from zero.
uint8_t roundToByte(float value) {
    // Rounds before clamping, so 127.5 gives 128, 255.4 gives 255 and -3 gives 0.
    return static_cast<uint8_t>(clampFloat(std::round(value), 0.0f, 255.0f));
}

uint8_t clampToByte(long long value) {
    // Clamps the whole 64-bit value before narrowing, so 300 gives 255 rather than wrapping to 44.
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

bool endsWithPercent(const std::string& param) {
    return !param.empty() && param.back() == '%';
}

// Brings a hue in turns into 0..1 (exactly 1 stays 1). Gives what adding or
// subtracting one whole turn at a time gives, without looping forever on
// values too large for a float step of 1 to change.
float wrapHue(float hue) {
    // For example -0.25 gains ceil(0.25) = 1 turn and becomes 0.75, and -1 becomes 0.
    if (hue < 0.0f) {
        hue += std::ceil(-hue);
    }
    if (hue > 1.0f) {
        // For example 2.5 loses ceil(1.5) = 2 turns and becomes 0.5; exactly 1 is left alone
        // because only values above 1 are reduced.
        hue -= std::ceil(hue - 1.0f);
    }
    return hue;
}

// One third of a turn (120 degrees) as the nearest float; red and blue sample the hue this far
// ahead of and behind green.
constexpr float kOneThird = 0.33333334f;

Color fromHsl(const std::vector<std::string>& params, float alpha) {
    // The hue is read in degrees with no percent handling and converted to turns: 480 gives 1.333,
    // which wraps to 0.333.
    const float hue = wrapHue(std::strtof(params[0].c_str(), nullptr) / 360.0f);
    const float saturation = parseUnitChannel(params[1]);
    const float lightness = parseUnitChannel(params[2]);
    // m2 is the largest channel value and m1 = 2l - m2 the smallest; for hsl(0,100%,50%), l = 0.5
    // gives m2 = 0.5 * 2 = 1 and m1 = 0.
    const float m2 = lightness <= 0.5f ? lightness * (saturation + 1.0f)
                                       : lightness + saturation - lightness * saturation;
    const float m1 = lightness * 2.0f - m2;
    // Red, green and blue sample the hue at +1/3, 0 and -1/3 turn. Continuing hsl(0,100%,50%): red
    // at 1/3 falls in the flat segment and gives m2 = 1, so 255. Green at 0 gives m1 = 0. Blue at
    // -1/3 wraps to about 2/3 and comes out 0, so the result is pure red.
    return Color{roundToByte(hueToChannel(m1, m2, hue + kOneThird) * 255.0f),
                 roundToByte(hueToChannel(m1, m2, hue) * 255.0f),
                 roundToByte(hueToChannel(m1, m2, hue - kOneThird) * 255.0f),
                 clampFloat(alpha, 0.0f, 1.0f)};
}

Color fromHex(const std::string& text) {
    // strtoll stops at the first non-hex character; "#ggg" reads as 0.
    if (text.size() == 4) {
        // The three digits after '#' form one 12-bit value; a text that strtoll reads as negative,
        // such as "#-ff", falls through to black.
        const long long value = std::strtoll(text.c_str() + 1, nullptr, 16);
        if (value >= 0 && value <= 0xFFF) {
            // Each 4-bit digit is widened by multiplying by 17 (0xF * 17 = 255), so "#f80" gives
            // 255, 136, 0.
            return Color{static_cast<uint8_t>(((value >> 8) & 15) * 17),
                         static_cast<uint8_t>(((value >> 4) & 15) * 17),
                         static_cast<uint8_t>((value & 15) * 17), 1.0f};
        }
    } else if (text.size() == 7) {
        const long long value = std::strtoll(text.c_str() + 1, nullptr, 16);
        if (value >= 0 && value <= 0xFFFFFF) {
            // Two digits per channel: "#1a2b3c" gives 26, 43, 60.
            return Color{static_cast<uint8_t>((value >> 16) & 255),
                         static_cast<uint8_t>((value >> 8) & 255),
                         static_cast<uint8_t>(value & 255), 1.0f};
        }
    }
    // Other lengths, such as "#rgba" or "#rrggbbaa", also land here.
    return kOpaqueBlack;
}

Color fromFunction(const std::string& text) {
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')');
    // Requires a '(' and requires the first ')' to be the last character. This also puts ')' after
    // '(', so the parameter substring has a non-negative length. "rgb(1,2,3)x" gives black.
    if (open == std::string::npos || close != text.size() - 1) {
        return kOpaqueBlack;
    }
    // The function name is everything before '('; parse has already removed spaces, so "rgb ("
    // still matches.
    const std::string name = text.substr(0, open);
    // Empty fields between commas are kept and read as 0: "rgb(1,,3)" has three parameters and
    // gives 1, 0, 3.
    const std::vector<std::string> params =
        splitByDelimiter(text.substr(open + 1, close - open - 1), ',');

    // The name must match exactly and the parameter count must fit it; "rgb" with four parameters,
    // for instance, gives black.
    if (name == "rgba" && params.size() == 4) {
        // The alpha may be a fraction or a percentage: "rgba(255,0,0,50%)" gives 255, 0, 0, 0.5.
        const float alpha = parseUnitChannel(params[3]);
        return Color{parseByteChannel(params[0]), parseByteChannel(params[1]),
                     parseByteChannel(params[2]), clampFloat(alpha, 0.0f, 1.0f)};
    }
    if (name == "rgb" && params.size() == 3) {
        return Color{parseByteChannel(params[0]), parseByteChannel(params[1]),
                     parseByteChannel(params[2]), 1.0f};
    }
    if (name == "hsla" && params.size() == 4) {
        // The hsla alpha is read the same way as the rgba alpha, and fromHsl clamps it again.
        return fromHsl(params, parseUnitChannel(params[3]));
    }
    if (name == "hsl" && params.size() == 3) {
        return fromHsl(params, 1.0f);
    }
    return kOpaqueBlack;
}

}  // namespace

Color parse(const std::string& text) {
    // Only code-32 spaces go; tabs and other white space stay and spoil the match.
    std::string normalized;
    // Reserves for the case where no spaces are dropped.
    normalized.reserve(text.size());
    for (const char c : text) {
        if (c != ' ') {
            // Lower-cases through unsigned char so bytes above 127 never reach tolower as negative
            // values.
            normalized.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }

    // A linear scan; comparing lengths first means a keyword that is only a prefix of the text,
    // such as "blue" against "blueviolet", never matches.
    for (const NamedColor& entry : kNamedColors) {
        if (std::strlen(entry.name) == normalized.size() &&
            std::memcmp(entry.name, normalized.data(), normalized.size()) == 0) {
            return entry.color;
        }
    }

    // Keywords are tried before the other forms; an empty text skips this test and ends as black
    // in fromFunction.
    if (!normalized.empty() && normalized[0] == '#') {
        return fromHex(normalized);
    }
    return fromFunction(normalized);
}

uint8_t parseByteChannel(const std::string& param) {
    if (endsWithPercent(param)) {
        // "50%" gives 50 / 100 * 255 = 127.5, which rounds to 128; "150%" clamps to 255.
        return roundToByte(std::strtof(param.c_str(), nullptr) / 100.0f * 255.0f);
    }
    // Only the integer part counts: "12.7" is 12.
    return clampToByte(std::strtoll(param.c_str(), nullptr, 10));
}

float parseUnitChannel(const std::string& param) {
    // strtof reads the leading number and ignores the rest, so "50%" reads 50 and a parameter with
    // no number reads 0.
    float value = std::strtof(param.c_str(), nullptr);
    if (endsWithPercent(param)) {
        value /= 100.0f;
    }
    // "0.5" and "50%" both give 0.5; "2" gives 1 and "-1" gives 0.
    return clampFloat(value, 0.0f, 1.0f);
}

// m1 and m2 are the smallest and largest channel values that fromHsl computes. One addition or
// subtraction is enough to bring h into 0..1, because fromHsl passes a hue in 0..1 shifted by at
// most a third of a turn.
float hueToChannel(float m1, float m2, float h) {
    if (h < 0.0f) {
        h += 1.0f;
    } else if (h > 1.0f) {
        h -= 1.0f;
    }
    // The hue circle is taken in sixths: the value rises from m1 to m2 over the first sixth, stays
    // at m2 until one half, falls back to m1 by two thirds, and is m1 for the rest. For example h
    // = 1/12 gives m1 + (m2 - m1) * 0.5.
    if (h * 6.0f < 1.0f) {
        return m1 + (m2 - m1) * h * 6.0f;
    }
    if (h * 2.0f < 1.0f) {
        return m2;
    }
    if (h * 3.0f < 2.0f) {
        // 0.6666667f is two thirds; at h = 0.5 this gives m1 + (m2 - m1) * 1 = m2, which joins the
        // flat segment.
        return m1 + (m2 - m1) * (0.6666667f - h) * 6.0f;
    }
    return m1;
}

// For example "a,b" gives a and b, ",a" gives an empty field and then a, and "a," gives only a.
std::vector<std::string> splitByDelimiter(const std::string& text, char delimiter) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        // No delimiter is left, so the rest of the text is the last field.
        if (end == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, end - start));
        // Steps past the delimiter; a delimiter in the last position leaves start at the end,
        // which ends the loop.
        start = end + 1;
    }
    return fields;
}

}  // namespace CSSColorParser
}  // namespace keel
