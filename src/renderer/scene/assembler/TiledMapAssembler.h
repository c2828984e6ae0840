#pragma once

// A tile layer that draws some of its node's children between its own tile
// ranges: before record i it draws the children listed under i (listed
// under the record count: before everything), each at the layer's world
// matrix times the child's local matrix.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "renderer/scene/assembler/Assembler.h"

namespace keel {
namespace renderer {

class TiledMapAssembler : public Assembler {
public:
    TiledMapAssembler();
    ~TiledMapAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void beforeFillBuffers(size_t index) override;

    // Replaces the children (by id) drawn before record `index`.
    void updateNodes(size_t index, const std::vector<std::string>& ids) { _nodes[index] = ids; }
    void clearNodes(size_t index) { _nodes.erase(index); }

private:
    void renderNodes(size_t index);

    std::map<size_t, std::vector<std::string>> _nodes;
    // Of the handle running now; not retained.
    NodeProxy* _node = nullptr;
    ModelBatcher* _batcher = nullptr;
};

} // namespace renderer
} // namespace keel
