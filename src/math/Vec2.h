/*
 * A 2D float vector, zero by default, with component-wise addition and subtraction, scaling by a
 * float and exact equality.
 */
#pragma once

namespace keel {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    constexpr Vec2 operator+(const Vec2& v) const { return {x + v.x, y + v.y}; }
    constexpr Vec2 operator-(const Vec2& v) const { return {x - v.x, y - v.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }
};

// Lets the scalar stand on the left, as in 2 * v, by forwarding to the member operator.
constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

} // namespace keel
