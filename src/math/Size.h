/*
 * A width and height pair, zero by default, that scales both sides by one factor and compares
 * component by component, exactly, with no tolerance.
 */
#pragma once

namespace keel {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
};

} // namespace keel
