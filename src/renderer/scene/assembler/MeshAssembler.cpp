/*
 * Uploads meshes into input assemblers of their own and commits them for drawing. updateIAData and
 * updateIADataMemory bind mesh `index` in the render data list. When the list accepts the index,
 * they call upload. upload checks every 16-bit index against the vertex count, updates or creates
 * the input assembler's index and vertex buffers, and sets the draw count. handle commits with
 * _renderNode in place of the attached node when one is set, then flushes at once.
 */
#include "renderer/scene/assembler/MeshAssembler.h"

#include <algorithm>
#include <climits>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

MeshAssembler::MeshAssembler() { _useModel = true; }

// Setting null releases the retained render node.
MeshAssembler::~MeshAssembler() { setNode(nullptr); }

void MeshAssembler::setNode(NodeProxy* node) {
    // Returning on the same node keeps a retain and release from running on one object. Otherwise
    // the new node is retained before the old one is released.
    if (node == _renderNode) {
        return;
    }
    if (node != nullptr) {
        node->retain();
    }
    if (_renderNode != nullptr) {
        _renderNode->release();
    }
    _renderNode = node;
}

void MeshAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    // The culling mask always comes from the attached node, even when _renderNode supplies the
    // matrix.
    batcher->commitIA(_renderNode != nullptr ? _renderNode : node, this, node->getCullingMask());
    batcher->flushIA();
}

void MeshAssembler::reset() {
    CustomAssembler::reset();
    // Besides the base reset, every bound mesh is unbound and the list emptied, so getRenderData
    // returns null until a mesh is bound again.
    _renderData.clear();
}

void MeshAssembler::updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices) {
    if (_renderData.updateMesh(index, vertices, indices)) {
        upload(index, format);
    }
}

void MeshAssembler::updateIADataMemory(size_t index, VertexFormat* format, void* vertices, size_t vertexBytes,
                                       void* indices, size_t indexBytes) {
    if (_renderData.updateMeshMemory(index, vertices, vertexBytes, indices, indexBytes)) {
        upload(index, format);
    }
}

void MeshAssembler::upload(size_t index, VertexFormat* format) {
    RenderData* mesh = _renderData.getRenderData(index);
    InputAssembler* ia = adjustIA(index);
    DeviceGraphics* device = DeviceGraphics::getExistingInstance();
    // When any piece is missing, nothing is uploaded and the input assembler keeps its previous
    // buffers and count.
    if (mesh == nullptr || ia == nullptr || format == nullptr || device == nullptr) {
        return;
    }
    const uint32_t stride = format->getBytes();
    const size_t vertexBytes = mesh->getVBytes();
    const size_t indexBytes = mesh->getIBytes();
    // For example, a stride of 20 and 100 vertex bytes give 5 vertices, so any index of 5 or more
    // stops the upload. A stride of 0 gives 0 vertices, so any index at all stops it.
    const size_t vertexCount = stride != 0 ? vertexBytes / stride : 0;
    // GL would read whatever lies past the vertices an index names.
    const SharedBlock& indices = mesh->indexBlock();
    // An odd trailing index byte is never read. With no index bytes the loop is empty and the
    // upload goes ahead.
    for (size_t i = 0; i < indexBytes / 2; ++i) {
        if (indices.load<uint16_t>(i * 2) >= vertexCount) {
            gfxLog("W/renderer: mesh %zu not uploaded: index %zu names a vertex beyond its %zu", index, i, vertexCount);
            return;
        }
    }
    if (IndexBuffer* buffer = ia->getIndexBuffer()) {
        buffer->update(0, mesh->getIndices(), indexBytes);
    } else {
        auto* created = new IndexBuffer();
        // The count passed is the number of 16-bit indices: 12 bytes give 6.
        if (created->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, mesh->getIndices(), indexBytes,
                          static_cast<uint32_t>(indexBytes / 2))) {
            ia->setIndexBuffer(created);
        }
        // The creation reference is dropped whether or not init succeeded.
        created->release();
    }
    if (VertexBuffer* buffer = ia->getVertexBuffer()) {
        buffer->setFormat(format);
        buffer->update(0, mesh->getVertices(), vertexBytes);
    } else {
        auto* created = new VertexBuffer();
        if (created->init(device, format, GL_STATIC_DRAW, mesh->getVertices(), vertexBytes,
                          static_cast<uint32_t>(vertexCount))) {
            ia->setVertexBuffer(created);
        }
        created->release();
    }
    // This mesh's indices: a buffer kept from a larger mesh holds more.
    ia->setCount(ia->getIndexBuffer() != nullptr ? static_cast<int32_t>(std::min<size_t>(indexBytes / 2, INT32_MAX)) : 0);
}

} // namespace renderer
} // namespace keel
