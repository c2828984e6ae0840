/*
 * Holds an RGBA colour whose four-value constructor and setters clamp each channel to 0..1 through
 * clamp(). The default constructor, copy constructor and assignment take values as given.
 */
#pragma once

#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/SpineObject.h"

namespace spine {

// Four channels 0..1, kept inside its owner (slot, attachment, skeleton).
class Color : public SpineObject {
public:
    Color() : r(0), g(0), b(0), a(0) {}
    Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) { clamp(); }
    Color(const Color& other) : SpineObject(), r(other.r), g(other.g), b(other.b), a(other.a) {}

    Color& operator=(const Color& other) {
        r = other.r;
        g = other.g;
        b = other.b;
        a = other.a;
        return *this;
    }

    Color& set(float r_, float g_, float b_, float a_) {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
        return clamp();
    }

    Color& set(const Color& other) { return set(other.r, other.g, other.b, other.a); }

    // Sums go through set, so they clamp too: r 0.8 plus 0.5 gives 1.3, which becomes 1.
    Color& add(float r_, float g_, float b_, float a_) { return set(r + r_, g + g_, b + b_, a + a_); }

    // Limits each channel to 0..1; NaN stays NaN.
    Color& clamp() {
        r = spine::clamp(r, 0.0f, 1.0f);
        g = spine::clamp(g, 0.0f, 1.0f);
        b = spine::clamp(b, 0.0f, 1.0f);
        a = spine::clamp(a, 0.0f, 1.0f);
        return *this;
    }

    // Floats are compared exactly, so a colour with a NaN channel is unequal even to itself.
    friend bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }

    float r, g, b, a;
};

} // namespace spine
