#pragma once

// Font names of the canvas to cairo font faces: a family fontconfig lists
// under that exact name, else the family that "loadFont" registered for the
// name, else the system's sans-serif font. Never fails.

#include <cairo.h>

#include <string>

namespace keel {

// A new reference the caller destroys; bold picks the family's bold face
// (or a synthesized one).
cairo_font_face_t* createCanvasFontFace(const std::string& name, bool bold);

// The font's ascender in pixels at the scaled font's size, from the
// FreeType face's metrics (the font extents' ascent for other faces).
double canvasFontAscender(cairo_scaled_font_t* font, double size);

} // namespace keel
