/*
 * Both nine-slice kinds write the same 16-vertex grid. The 3D kind passes true to writeSlicedGrid.
 */
#include "renderer/scene/assembler/SlicedSprite.h"

namespace keel {
namespace renderer {

void SlicedSprite2D::updateLocalVerts() { writeSlicedGrid(false); }

void SlicedSprite3D::updateLocalVerts() { writeSlicedGrid(true); }

} // namespace renderer
} // namespace keel
