/*
 * Holds a pool of input assemblers and a parallel list of retained effects, both filled by index
 * through the update calls; handle commits them to the batcher through commitIA. reset only marks
 * the pool unused and clears each entry, so the same objects are reused afterwards.
 */
#include "renderer/scene/assembler/CustomAssembler.h"

#include <algorithm>

#include "base/Log.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

CustomAssembler::CustomAssembler() = default;

// Releases every held effect; the pooled input assemblers are freed by their unique pointers.
CustomAssembler::~CustomAssembler() { clearEffect(); }

void CustomAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    batcher->commitIA(node, this, node->getCullingMask());
}

void CustomAssembler::reset() {
    // The pool keeps its objects; only the in-use count drops to zero.
    _iaCount = 0;
    for (auto& ia : _iaPool) {
        ia->clear();
    }
}

InputAssembler* CustomAssembler::adjustIA(size_t index) {
    const size_t size = _iaPool.size();
    // Example: with 2 pooled, index 2 appends a third and index 5 is refused. Index 1 after a
    // reset reuses the cleared object and raises the in-use count to 2.
    if (index == size) {
        _iaPool.emplace_back(new InputAssembler());
    } else if (index > size) {
        log("CustomAssembler:updateIA index:%zu is out of range", index);
        return nullptr;
    }
    _iaCount = std::max(_iaCount, index + 1);
    return _iaPool[index].get();
}

void CustomAssembler::updateIARange(size_t index, int32_t start, int32_t count) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setStart(start);
        ia->setCount(count);
    }
}

void CustomAssembler::updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setVertexBuffer(vertexBuffer);
        ia->setIndexBuffer(indexBuffer);
    }
}

void CustomAssembler::updateEffect(size_t index, EffectVariant* effect) {
    const size_t size = _effects.size();
    if (index == size) {
        if (effect != nullptr) {
            effect->retain();
        }
        _effects.push_back(effect);
        return;
    }
    if (index > size) {
        log("CustomAssembler:updateEffect index:%zu out of range", index);
        return;
    }
    // Retaining before releasing keeps the effect alive when the same effect is set again at its
    // index; null entries are allowed and skipped on release.
    if (effect != nullptr) {
        effect->retain();
    }
    if (_effects[index] != nullptr) {
        _effects[index]->release();
    }
    _effects[index] = effect;
}

void CustomAssembler::clearEffect() {
    for (EffectVariant* effect : _effects) {
        if (effect != nullptr) {
            effect->release();
        }
    }
    _effects.clear();
}

} // namespace renderer
} // namespace keel
