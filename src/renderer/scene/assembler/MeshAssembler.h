#pragma once

// A custom assembler over script meshes: each mesh is uploaded into GPU
// buffers of its own and drawn with the node's world matrix. It may draw for
// another node than the one it is attached to.

#include <cstddef>

#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/scene/assembler/RenderData.h"

namespace keel {
namespace renderer {

class VertexFormat;

class MeshAssembler : public CustomAssembler {
public:
    MeshAssembler();
    ~MeshAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void reset() override;

    // The node whose world matrix places the meshes (retained); null: the
    // node the assembler is attached to.
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _renderNode; }
    // Binds mesh `index` and uploads it into input assembler `index`. A mesh
    // whose indices name vertices it does not hold is not uploaded (logged).
    void updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices);
    void updateIADataMemory(size_t index, VertexFormat* format, void* vertices, size_t vertexBytes, void* indices,
                            size_t indexBytes);

private:
    void upload(size_t index, VertexFormat* format);

    NodeProxy* _renderNode = nullptr;
    RenderDataList _renderData;
};

} // namespace renderer
} // namespace keel
