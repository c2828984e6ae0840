/*
 * Implements the mask's stencil steps. handle flushes pending draws, pushes a mask level and
 * counts it, and clears the level with the clear sub-handle. It then draws the shape (this
 * sprite's own quad when image stencil is set, else the render sub-handle) and enables the mask.
 * postHandle closes one counted level and makes effect 0 current again. The counter pairs each
 * handle with exactly one effective postHandle.
 */
#include "renderer/scene/assembler/MaskAssembler.h"

#include "renderer/gfx/GFXLog.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

namespace keel {
namespace renderer {

MaskAssembler::MaskAssembler() = default;

MaskAssembler::~MaskAssembler() {
    // Passing null releases the retained sub-handles and leaves the fields null.
    replaceRetained<AssemblerBase>(_renderSubHandle, nullptr);
    replaceRetained<Assembler>(_clearSubHandle, nullptr);
}

void MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    // The check runs before replaceRetained, so a refused handle leaves the current render
    // sub-handle in place.
    if (dynamic_cast<MaskAssembler*>(handle) != nullptr) {
        gfxLog("W/renderer: a mask assembler cannot draw the shape of another mask");
        return;
    }
    replaceRetained(_renderSubHandle, handle);
}

void MaskAssembler::setClearSubHandle(Assembler* handle) { replaceRetained(_clearSubHandle, handle); }

void MaskAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    StencilManager* stencil = StencilManager::getInstance();
    // Flushing first submits geometry batched so far under the stencil state it was batched with,
    // before the new level is pushed.
    batcher->flush();
    batcher->flushIA();

    stencil->pushMask(_inverted);
    ++_openLevels;
    stencil->clear();
    if (_clearSubHandle != nullptr) {
        batcher->commit(node, _clearSubHandle, node->getCullingMask());
    }
    // The clear draw is submitted before enterLevel, so it lands on the freshly cleared level and
    // not on the shape pass.
    batcher->flush();

    stencil->enterLevel();
    if (_imageStencil) {
        batcher->commit(node, this, node->getCullingMask());
    } else if (_renderSubHandle != nullptr) {
        _renderSubHandle->handle(node, batcher, scene);
    }
    batcher->flush();
    stencil->enableMask();
}

void MaskAssembler::postHandle(NodeProxy* /*node*/, ModelBatcher* batcher, Scene* /*scene*/) {
    // A postHandle with no level open does nothing, so an extra call cannot pop a level that this
    // assembler never pushed.
    if (_openLevels == 0) {
        return;
    }
    --_openLevels;
    batcher->flush();
    batcher->flushIA();
    batcher->setCurrentEffect(getEffect(0));
    StencilManager::getInstance()->exitMask();
}

} // namespace renderer
} // namespace keel
