/*
 * Keeps a drawable's node, effect and geometry, and hands them to draw items.
 */
#include "renderer/core/Model.h"

#include "renderer/core/BaseRenderer.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

Model::~Model() { reset(); }

void Model::setNode(NodeProxy* node) { replaceRetained(_node, node); }

void Model::setEffect(EffectBase* effect) { replaceRetained(_effect, effect); }

void Model::reset() {
    replaceRetained<EffectBase>(_effect, nullptr);
    replaceRetained<NodeProxy>(_node, nullptr);
    _inputAssembler.clear();
}

void Model::extractDrawItem(DrawItem& item) {
    // item.ia points into this model, valid only until it is reset or destroyed.
    item.model = this;
    item.ia = &_inputAssembler;
    item.effect = _effect;
}

} // namespace renderer
} // namespace keel
