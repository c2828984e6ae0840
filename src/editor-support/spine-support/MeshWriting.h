#pragma once

// Small steps every skeleton drawing path shares: colour bytes, room in the
// shared mesh buffers, and index copies that check what they copy.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/Vector.h"

namespace spine {

// A colour channel on the 0..255 scale, limited to it (NaN gives 0) so the
// byte conversion never overflows.
inline float clamp255(float value) { return value > 0 ? (value < 255 ? value : 255) : 0; }

// Four channels on the 0..255 scale as the r, g, b, a bytes of a vertex
// colour word, each truncated toward zero.
inline uint32_t packColor(float r, float g, float b, float a) {
    return static_cast<uint32_t>(static_cast<uint8_t>(r)) | static_cast<uint32_t>(static_cast<uint8_t>(g)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24;
}

// Room for `vertexBytes` and `indexBytes` at the write positions of the
// mesh buffer's current pair; an index reservation that moved to a new pair
// takes the vertices there too. False when a request can never fit one pair.
inline bool reserveMeshSpace(keel::middleware::MeshBuffer& mesh, size_t vertexBytes, size_t indexBytes) {
    keel::middleware::IOBuffer& vb = mesh.getVB();
    keel::middleware::IOBuffer& ib = mesh.getIB();
    vb.checkSpace(vertexBytes, true);
    if (indexBytes != 0 && ib.checkSpace(indexBytes, true)) {
        vb.checkSpace(vertexBytes, true);
    }
    return vb.getCurPos() + vertexBytes <= vb.getCapacity() && ib.getCurPos() + indexBytes <= ib.getCapacity();
}

// Copies `count` indices moved by `base`; the largest index before the move.
inline uint16_t copyIndices(const uint16_t* __restrict in, size_t count, uint16_t base, uint16_t* __restrict out) {
    uint16_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t index = in[i];
        largest = std::max(largest, index);
        out[i] = static_cast<uint16_t>(index + base);
    }
    return largest;
}

inline uint16_t largestIndex(const uint16_t* indices, size_t count) {
    uint16_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        largest = std::max(largest, indices[i]);
    }
    return largest;
}

// Clips a slot's triangles (positions `stride` floats apart) against the
// clip in force. False, with the clip ended at this slot, when nothing is
// left; otherwise indices and indexCount are the clipped triangles and
// *drawnVertices counts the clipper's vertices.
inline bool clipSlotTriangles(SkeletonClipping& clipper, Slot& slot, float* positions, size_t stride,
                              const uint16_t*& indices, size_t& indexCount, size_t* drawnVertices) {
    clipper.clipTriangles(positions, const_cast<unsigned short*>(indices), indexCount, positions + 2, stride);
    Vector<unsigned short>& clippedTriangles = clipper.getClippedTriangles();
    if (clippedTriangles.size() == 0) {
        clipper.clipEnd(slot);
        return false;
    }
    *drawnVertices = clipper.getClippedVertices().size() / 2;
    indices = clippedTriangles.buffer();
    indexCount = clippedTriangles.size();
    return true;
}

// The clipper's output as the positions and texture coordinates of vertex
// records `vertexBytes` apart; colours are left for the caller.
inline void writeClippedVertices(const Vector<float>& positions, const Vector<float>& uvs, uint8_t* out,
                                 size_t vertexBytes) {
    const size_t count = positions.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        auto* record = reinterpret_cast<float*>(out + i * vertexBytes);
        record[0] = positions[i * 2];
        record[1] = positions[i * 2 + 1];
        record[2] = uvs[i * 2];
        record[3] = uvs[i * 2 + 1];
    }
}

// Moves the positions of `count` vertex records into the world by the
// column-major matrix `m`.
inline void transformPositions(uint8_t* records, size_t count, size_t vertexBytes, const float* m) {
    for (size_t i = 0; i < count; ++i) {
        auto* record = reinterpret_cast<float*>(records + i * vertexBytes);
        const float x = record[0];
        const float y = record[1];
        record[0] = m[0] * x + m[4] * y + m[12];
        record[1] = m[1] * x + m[5] * y + m[13];
    }
}

} // namespace spine
