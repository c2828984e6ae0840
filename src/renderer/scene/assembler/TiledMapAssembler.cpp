/*
 * Draws listed child nodes between the tile layer's records. handle stores the node and batcher
 * for the duration of the draw and first draws the children listed under the record count. It then
 * runs the base handle. beforeFillBuffers draws the children listed under each record index. Each
 * child is visited here with its world matrix taken from the layer, then its visiting is switched
 * off.
 */
#include "renderer/scene/assembler/TiledMapAssembler.h"

#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"

namespace keel {
namespace renderer {

TiledMapAssembler::TiledMapAssembler() = default;

TiledMapAssembler::~TiledMapAssembler() = default;

void TiledMapAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    // A child drawn from here may carry this assembler too.
    NodeProxy* const outerNode = _node;
    ModelBatcher* const outerBatcher = _batcher;
    _node = node;
    _batcher = batcher;
    const size_t last = _iaData.size();
    if (_nodes.count(last) != 0) {
        renderNodes(last);
    }
    Assembler::handle(node, batcher, scene);
    _node = outerNode;
    _batcher = outerBatcher;
}

void TiledMapAssembler::beforeFillBuffers(size_t index) { renderNodes(index); }

void TiledMapAssembler::renderNodes(size_t index) {
    auto entry = _nodes.find(index);
    // Outside a running handle, _node and _batcher are null and nothing is drawn.
    if (entry == _nodes.end() || _node == nullptr || _batcher == nullptr) {
        return;
    }
    NodeProxy* const node = _node;
    ModelBatcher* const batcher = _batcher;
    Scene* scene = batcher->getFlow() != nullptr ? batcher->getFlow()->getScene() : nullptr;
    // The ids are copied, so a change to _nodes during a child's visit does not disturb this loop.
    const std::vector<std::string> ids = entry->second;
    for (const std::string& id : ids) {
        NodeProxy* child = node->getChildByID(id);
        if (child == nullptr) {
            continue;
        }
        child->enableVisit(true);
        // The world matrix update is turned off so the visit keeps the matrix set below.
        child->setUpdateWorldMatrixEnabled(false);
        child->updateLocalMatrix();
        Mat4 world;
        // The layer's world matrix is multiplied by the child's local matrix.
        Mat4::multiply(node->getWorldMatrix(), child->getLocalMatrix(), &world);
        child->setWorldMatrix(world);
        NodeProxy::visit(child, batcher, scene);
        // The regular traversal must not draw it a second time.
        child->enableVisit(false);
        child->setUpdateWorldMatrixEnabled(true);
    }
    // After the children, the batcher goes back to the common commit state before the layer's own
    // ranges continue.
    batcher->changeCommitState(ModelBatcher::CommitState::COMMON);
}

} // namespace renderer
} // namespace keel
