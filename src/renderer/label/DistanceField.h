#pragma once

// Signed distance fields of glyphs, for outlined and distance-field labels.
// Distances come from the anti-aliased Euclidean distance transform (edtaa3,
// Gustavson and Strand): edge pixels with partial coverage place the edge
// inside the pixel, so the field stays smooth at small sizes.

#include <cstdint>
#include <vector>

namespace keel {
namespace distancefield {

// The empty border each side of a glyph of this size gets: a fifth of the
// larger side, but 3 when that is below 4.
int32_t paddingFor(int32_t width, int32_t rows);

// Distances from every pixel to the nearest covered one (0 inside), for an
// image of coverage values in [0, 1], row-major. Sizes must match.
void edtaa3(const std::vector<double>& image, int32_t width, int32_t rows, std::vector<double>* distances);

// The field of a coverage bitmap (one byte per pixel, rows top-down): the
// bitmap framed by `padding` empty pixels each side, then per pixel
// 128 - 16 x (outside - inside) clamped to bytes. The result has
// (width + 2 padding) x (rows + 2 padding) bytes.
std::vector<uint8_t> fromCoverage(const uint8_t* coverage, int32_t width, int32_t rows, int32_t padding);

} // namespace distancefield
} // namespace keel
