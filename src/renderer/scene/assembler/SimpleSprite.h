#pragma once

// Sprites of one quad: local data left, bottom, right, top. The 2D kind has
// a path of its own: four world corners straight from the local data.

#include "renderer/scene/assembler/AssemblerSprite.h"

namespace keel {
namespace renderer {

class SimpleSprite2D : public AssemblerSprite {
public:
    SimpleSprite2D() : AssemblerSprite(4) {}

    // Mesh 0's quad (4 vertices, 6 indices); the record's ranges are not read.
    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
};

class SimpleSprite3D : public AssemblerSprite {
public:
    SimpleSprite3D() : AssemblerSprite(4) {}

    void updateLocalVerts() override;
};

} // namespace renderer
} // namespace keel
