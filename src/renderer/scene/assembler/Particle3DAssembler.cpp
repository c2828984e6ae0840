/*
 * Fills the batcher from the particle system's records. Record 0 uses the vertex format and its
 * stride, and any other record uses the retained trail format and its cached stride. A range that
 * resolves is copied into the batcher without transforming it.
 */
#include "renderer/scene/assembler/Particle3DAssembler.h"

namespace keel {
namespace renderer {

Particle3DAssembler::Particle3DAssembler() = default;

Particle3DAssembler::~Particle3DAssembler() { setTrailVertexFormat(nullptr); }

void Particle3DAssembler::setTrailVertexFormat(VertexFormat* format) {
    if (format == _trailVertexFormat) {
        return;
    }
    if (format != nullptr) {
        format->retain();
    }
    if (_trailVertexFormat != nullptr) {
        _trailVertexFormat->release();
    }
    _trailVertexFormat = format;
    // The stride is cached here so fillBuffers does not ask the format each time. It is 0 without
    // a format.
    _trailBytesPerVertex = format != nullptr ? format->getBytes() : 0;
    clearReported();
}

void Particle3DAssembler::fillBuffers(NodeProxy* /*node*/, ModelBatcher* batcher, size_t index) {
    VertexFormat* format = index == 0 ? _vertexFormat : _trailVertexFormat;
    const uint32_t bytesPerVertex = index == 0 ? _bytesPerVertex : _trailBytesPerVertex;
    // Trail records draw nothing until a trail format is set.
    if (format == nullptr || _renderDataList == nullptr) {
        return;
    }
    Range range;
    if (resolve(index, bytesPerVertex, &range)) {
        copyRange(batcher, format, bytesPerVertex, range, nullptr);
    }
}

} // namespace renderer
} // namespace keel
