#pragma once

// The sprite assemblers: geometry whose positions the native side computes
// from the sprite's local data (a float array the scripts share: the
// corners, or the grid lines of a nine-slice) and the node's world matrix.
// The world positions are written into the scripts' own vertex array, and
// only when the sprite's vertices are dirty or the node's world matrix or
// opacity changed this frame; then the vertices are copied as they are.

#include <cstddef>

#include "renderer/scene/assembler/Assembler.h"

namespace keel {
namespace renderer {

class AssemblerSprite : public Assembler {
public:
    AssemblerSprite();
    ~AssemblerSprite() override;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
    // Binds the local data array (null: ignored).
    virtual void setLocalData(se::Object* typedArray);
    // Moves the positions of every record's vertices to world space, in the
    // scripts' vertex arrays.
    virtual void updateWorldVerts(const Mat4& world);
    // Writes the local positions into mesh 0 (the sprite kinds that have them).
    virtual void updateLocalVerts();

    void setLocalDataMemory(void* data, size_t byteLength);

protected:
    // The local data floats the kind reads.
    explicit AssemblerSprite(size_t localFloats);

    // Whether the vertices must be computed again this frame.
    bool verticesChanged(const NodeProxy* node) const;
    // Whether the local data holds `count` floats (logged once otherwise).
    bool hasLocalFloats(size_t count);
    float localAt(size_t index) const { return _localData.load<float>(index * 4); }
    // Whether mesh 0 holds `count` vertices (logged once otherwise).
    RenderData* firstMeshWith(size_t count);
    // Writes x, y (and z when `withZ` and the position has three
    // components) into vertex `vertex` of a mesh the caller checked.
    void writePosition(RenderData* mesh, size_t vertex, float x, float y, bool withZ) const;
    // The nine-slice grid into mesh 0 (z 0 too when `withZ`).
    void writeSlicedGrid(bool withZ);

    SharedBlock _localData;
    const size_t _localFloats = 0;
};

} // namespace renderer
} // namespace keel
