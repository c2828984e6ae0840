#pragma once

// One mesh the scripts build for an assembler: a vertex array and an index
// array (16-bit indices), both shared with the scripts. The assemblers read
// them in place and check every range against their lengths.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Ref.h"
#include "renderer/scene/SharedBlock.h"

namespace se {
class Object;
}

namespace keel {
namespace renderer {

class RenderData {
public:
    RenderData() = default;
    virtual ~RenderData();
    // Binds the same two arrays again.
    RenderData(const RenderData&) = default;
    RenderData& operator=(const RenderData&) = default;

    // A null or unchanged array is ignored.
    void setVertices(se::Object* typedArray);
    void setIndices(se::Object* typedArray);
    // Plain memory kept alive by the caller (natively built meshes).
    void setVerticesMemory(void* data, size_t byteLength) { _vertices.bindMemory(data, byteLength); }
    void setIndicesMemory(void* data, size_t byteLength) { _indices.bindMemory(data, byteLength); }
    void clear();

    uint8_t* getVertices() const { return _vertices.data(); }
    uint8_t* getIndices() const { return _indices.data(); }
    size_t getVBytes() const { return _vertices.byteLength(); }
    size_t getIBytes() const { return _indices.byteLength(); }
    const SharedBlock& vertexBlock() const { return _vertices; }
    const SharedBlock& indexBlock() const { return _indices; }

private:
    SharedBlock _vertices;
    SharedBlock _indices;
};

class RenderDataList : public Ref {
public:
    // Meshes one list holds at most: an index from the scripts never makes
    // the list allocate without bound.
    static constexpr size_t kMaxMeshes = 4096;

    RenderDataList() = default;
    ~RenderDataList() override = default;

    // Grows the list to index + 1 (new meshes empty) and binds the arrays of
    // mesh `index`; an index of kMaxMeshes or more is refused (false).
    bool updateMesh(size_t index, se::Object* vertices, se::Object* indices);
    bool updateMeshMemory(size_t index, void* vertices, size_t vertexBytes, void* indices, size_t indexBytes);
    // Null beyond the list.
    RenderData* getRenderData(size_t index) {
        return index < _dataList.size() ? &_dataList[index] : nullptr;
    }
    size_t getMeshCount() const { return _dataList.size(); }
    void clear();

private:
    RenderData* meshAt(size_t index);

    std::vector<RenderData> _dataList;
};

} // namespace renderer
} // namespace keel
