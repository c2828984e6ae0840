#include "renderer/scene/assembler/MaskAssembler.h"

#include "renderer/gfx/GFXLog.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

namespace keel {
namespace renderer {

namespace {

template <typename T> void retainAndSet(T*& field, T* object) {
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

MaskAssembler::MaskAssembler() = default;

MaskAssembler::~MaskAssembler() {
    retainAndSet<AssemblerBase>(_renderSubHandle, nullptr);
    retainAndSet<Assembler>(_clearSubHandle, nullptr);
}

void MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    if (dynamic_cast<MaskAssembler*>(handle) != nullptr) {
        gfxLog("W/renderer: a mask assembler cannot draw the shape of another mask");
        return;
    }
    retainAndSet(_renderSubHandle, handle);
}

void MaskAssembler::setClearSubHandle(Assembler* handle) { retainAndSet(_clearSubHandle, handle); }

void MaskAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    StencilManager* stencil = StencilManager::getInstance();
    batcher->flush();
    batcher->flushIA();

    stencil->pushMask(_inverted);
    ++_openLevels;
    stencil->clear();
    if (_clearSubHandle != nullptr) {
        batcher->commit(node, _clearSubHandle, node->getCullingMask());
    }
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
