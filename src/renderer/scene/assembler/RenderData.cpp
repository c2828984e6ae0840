/*
 * Binds a mesh's vertex and index arrays into shared blocks and keeps a bounded list of meshes.
 * Both list update calls go through meshAt, which grows the list on demand. For example, writing
 * mesh 5 into an empty list creates meshes 0 to 5, with 0 to 4 left empty.
 */
#include "renderer/scene/assembler/RenderData.h"

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

RenderData::~RenderData() { clear(); }

void RenderData::setVertices(se::Object* typedArray) {
    // A null array keeps the previous binding. It does not unbind.
    if (typedArray != nullptr) {
        _vertices.bind(typedArray);
    }
}

void RenderData::setIndices(se::Object* typedArray) {
    if (typedArray != nullptr) {
        _indices.bind(typedArray);
    }
}

void RenderData::clear() {
    _vertices.unbind();
    _indices.unbind();
}

RenderData* RenderDataList::meshAt(size_t index) {
    // The limit is checked before any resize, so an index of kMaxMeshes or more never allocates.
    if (index >= kMaxMeshes) {
        gfxLog("W/renderer: mesh %zu refused: a render data list holds at most %zu", index, kMaxMeshes);
        return nullptr;
    }
    if (_dataList.size() <= index) {
        // The growth goes only up to index + 1. Meshes past the index are never created.
        _dataList.resize(index + 1);
    }
    return &_dataList[index];
}

bool RenderDataList::updateMesh(size_t index, se::Object* vertices, se::Object* indices) {
    RenderData* mesh = meshAt(index);
    if (mesh == nullptr) {
        return false;
    }
    mesh->setVertices(vertices);
    mesh->setIndices(indices);
    return true;
}

bool RenderDataList::updateMeshMemory(size_t index, void* vertices, size_t vertexBytes, void* indices,
                                      size_t indexBytes) {
    RenderData* mesh = meshAt(index);
    if (mesh == nullptr) {
        return false;
    }
    mesh->setVerticesMemory(vertices, vertexBytes);
    mesh->setIndicesMemory(indices, indexBytes);
    return true;
}

void RenderDataList::clear() {
    // Each mesh is unbound explicitly before the vector drops them.
    for (RenderData& data : _dataList) {
        data.clear();
    }
    _dataList.clear();
}

} // namespace renderer
} // namespace keel
