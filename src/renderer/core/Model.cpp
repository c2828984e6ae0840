#include "renderer/core/Model.h"

#include "renderer/core/BaseRenderer.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

namespace {

template <typename T> void assign(T*& field, T* object) {
    if (object == field) {
        return;
    }
    if (object != nullptr) {
        object->retain();
    }
    if (field != nullptr) {
        field->release();
    }
    field = object;
}

} // namespace

Model::~Model() { reset(); }

void Model::setNode(NodeProxy* node) { assign(_node, node); }

void Model::setEffect(EffectBase* effect) { assign(_effect, effect); }

void Model::reset() {
    assign<EffectBase>(_effect, nullptr);
    assign<NodeProxy>(_node, nullptr);
    _inputAssembler.clear();
}

void Model::extractDrawItem(DrawItem& item) {
    item.model = this;
    item.ia = &_inputAssembler;
    item.effect = _effect;
}

} // namespace renderer
} // namespace keel
