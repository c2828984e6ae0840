#pragma once

// The 3D particle system's geometry: record 0 the particles in the vertex
// format, every further record the trail in the trail format. The vertices
// arrive in their final space and are copied untransformed.

#include <cstdint>

#include "renderer/scene/assembler/Assembler.h"

namespace keel {
namespace renderer {

class Particle3DAssembler : public Assembler {
public:
    Particle3DAssembler();
    ~Particle3DAssembler() override;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

    // Kept for the scripts; no native step reads them.
    void setParticleSpace(int space) { _particleSpace = static_cast<uint8_t>(space); }
    int getParticleSpace() const { return _particleSpace; }
    void setTrailSpace(int space) { _trailSpace = static_cast<uint8_t>(space); }
    int getTrailSpace() const { return _trailSpace; }
    void setTrailModuleEnable(bool enable) { _trailModuleEnable = enable; }
    bool getTrailModuleEnable() const { return _trailModuleEnable; }

    void setTrailVertexFormat(VertexFormat* format);
    VertexFormat* getTrailVertexFormat() const { return _trailVertexFormat; }

private:
    uint8_t _particleSpace = 1;
    uint8_t _trailSpace = 1;
    uint32_t _trailBytesPerVertex = 0;
    bool _trailModuleEnable = false;
    VertexFormat* _trailVertexFormat = nullptr;
};

} // namespace renderer
} // namespace keel
