#pragma once

// Nine-slice sprites: local data x0, y0, x1, y1, x2, y2, x3, y3 (the four
// column x values at even places, the four row y values at odd places) give
// a grid of 16 vertices, vertex 4r + c at (x of column c, y of row r). The
// scripts' index array joins them.

#include "renderer/scene/assembler/AssemblerSprite.h"

namespace keel {
namespace renderer {

class SlicedSprite2D : public AssemblerSprite {
public:
    SlicedSprite2D() : AssemblerSprite(8) {}

    void updateLocalVerts() override;
};

// The same grid at z 0.
class SlicedSprite3D : public AssemblerSprite {
public:
    SlicedSprite3D() : AssemblerSprite(8) {}

    void updateLocalVerts() override;
};

} // namespace renderer
} // namespace keel
