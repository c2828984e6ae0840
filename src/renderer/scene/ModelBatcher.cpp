/*
 * Turns each node's assembler geometry into models for the scene, one model per batch. A frame
 * runs startBatch, then commit or commitIA for each node, then terminateBatch. In the COMMON
 * state, assemblers fill mesh buffers, and consecutive fills with the same effect hash and culling
 * mask and no model matrix extend one index range, which flush turns into a model. In the CUSTOM
 * state, an assembler's own input assemblers are merged into _ia by summing their counts, and
 * flushIA emits the result. Changing state closes the pending batch. Models come from a pool that
 * grows as needed and is reused across frames.
 */
#include "renderer/scene/ModelBatcher.h"

#include <algorithm>
#include <climits>

#include "renderer/core/EffectVariant.h"
#include "renderer/core/Model.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keel {
namespace renderer {

namespace {

constexpr int kInitialModels = 16;

// The matrix a batch is drawn with: the assembler's own world matrix when it
// has one, else the node's, for assemblers drawn with a model matrix.
const Mat4& worldOf(const NodeProxy* node, const AssemblerBase* assembler) {
    const Mat4* custom = assembler->getCustomWorldMatrix();
    return custom != nullptr ? *custom : node->getWorldMatrix();
}

} // namespace

// Fills the pool up front so that the first batches of a frame allocate nothing.
ModelBatcher::ModelBatcher(RenderFlow* flow) : _flow(flow), _stencilManager(StencilManager::getInstance()) {
    _modelPool.reserve(kInitialModels);
    for (int i = 0; i < kInitialModels; ++i) {
        _modelPool.push_back(new Model());
    }
}

// Scene models are removed before the pool is deleted, and the held effect and node are dropped
// before the buffers go.
ModelBatcher::~ModelBatcher() {
    // The scene must not keep listing models that go now.
    if (Scene* scene = _flow != nullptr ? _flow->getScene() : nullptr) {
        scene->removeModels();
    }
    setCurrentEffect(nullptr);
    setNode(nullptr);
    _ia.clear();
    for (Model* model : _modelPool) {
        delete model;
    }
    _modelPool.clear();
    for (auto& entry : _buffers) {
        delete entry.second;
    }
    _buffers.clear();
}

// The early return for the same effect avoids releasing the object that is about to be kept. The
// new effect is retained before the old one is released.
void ModelBatcher::setCurrentEffect(EffectVariant* effect) {
    if (effect == _currentEffect) {
        return;
    }
    if (effect != nullptr) {
        effect->retain();
    }
    if (_currentEffect != nullptr) {
        _currentEffect->release();
    }
    _currentEffect = effect;
}

void ModelBatcher::setNode(NodeProxy* node) { replaceRetained(_node, node); }

// reset clears _walking, so it is set only afterwards. flush and flushIA emit nothing while it is
// false.
void ModelBatcher::startBatch() {
    reset();
    _walking = true;
}

// flush and flushIA each act only in their own state, so calling both closes whichever batch is
// open. Every buffer then uploads its last page.
void ModelBatcher::terminateBatch() {
    flush();
    flushIA();
    for (auto& entry : _buffers) {
        entry.second->uploadData();
    }
    _walking = false;
}

void ModelBatcher::reset() {
    // Only the models handed out this frame, those below _modelOffset, need resetting.
    for (int i = 0; i < _modelOffset; ++i) {
        _modelPool[static_cast<size_t>(i)]->reset();
    }
    if (Scene* scene = _flow != nullptr ? _flow->getScene() : nullptr) {
        scene->removeModels();
    }
    _modelOffset = 0;
    for (auto& entry : _buffers) {
        entry.second->reset();
    }
    _buffer = nullptr;
    _commitState = CommitState::NONE;
    setCurrentEffect(nullptr);
    setNode(nullptr);
    _ia.clear();
    _cullingMask = 0;
    _walking = false;
    _useModel = false;
    _modelMat = Mat4::IDENTITY;
    _stencilManager->reset();
}

// Closes the pending batch of the state being left. Clearing the effect makes the first commit in
// the new state open a fresh batch, because continuing requires a current effect.
void ModelBatcher::changeCommitState(CommitState state) {
    if (_commitState == state) {
        return;
    }
    if (_commitState == CommitState::COMMON) {
        flush();
    } else if (_commitState == CommitState::CUSTOM) {
        flushIA();
    }
    setCurrentEffect(nullptr);
    _commitState = state;
}

void ModelBatcher::openBatch(NodeProxy* node, EffectVariant* effect, const Mat4& matrix, bool useModel,
                             int32_t cullingMask) {
    // A batch drawn with a model matrix keeps its node: the transparent
    // stage sorts it by the node's position.
    setNode(useModel ? node : nullptr);
    setCurrentEffect(effect);
    _modelMat = matrix;
    _useModel = useModel;
    _cullingMask = cullingMask;
}

void ModelBatcher::commit(NodeProxy* node, Assembler* assembler, int32_t cullingMask) {
    if (node == nullptr || assembler == nullptr) {
        return;
    }
    changeCommitState(CommitState::COMMON);
    const bool useModel = assembler->isUseModel();
    // The matrix is the identity unless the assembler draws with a model matrix and does not
    // ignore the world matrix.
    const Mat4& matrix = useModel && !assembler->isIgnoreWorldMatrix() ? worldOf(node, assembler) : Mat4::IDENTITY;
    // Decided once per node and applied to each render data entry of the assembler.
    const bool updateOpacity =
        (assembler->isDirty(AssemblerBase::OPACITY_DIRTY) || (node->getDirtyFlags() & NodeProxy::CHANGED_OPACITY) != 0) &&
        !assembler->isIgnoreOpacityFlag();
    for (size_t i = 0; i < assembler->getIARenderDataCount(); ++i) {
        assembler->beforeFillBuffers(i);
        EffectVariant* effect = assembler->getEffect(i);
        if (effect == nullptr) {
            continue;
        }
        // For example, two sprites with the same effect hash and culling mask and no model matrix
        // fill one index range and become one model. A model-matrix assembler always starts its
        // own batch, because its matrix belongs to one node.
        const bool continues = _currentEffect != nullptr && _currentEffect->getHash() == effect->getHash() &&
                               _cullingMask == cullingMask && !useModel;
        if (!continues) {
            // The previous range is flushed with the previous effect before the new effect
            // replaces it.
            flush();
            openBatch(node, effect, matrix, useModel, cullingMask);
        }
        if (updateOpacity) {
            assembler->updateOpacity(i, node->getRealOpacity());
        }
        assembler->fillBuffers(node, this, i);
    }
}

// When every pooled model is in use, one is added and kept. For example, the 17th batch of a frame
// grows the pool to 17.
Model* ModelBatcher::nextModel() {
    if (static_cast<size_t>(_modelOffset) >= _modelPool.size()) {
        _modelPool.push_back(new Model());
    }
    return _modelPool[static_cast<size_t>(_modelOffset++)];
}

void ModelBatcher::addModel(const InputAssembler& ia) {
    _stencilManager->handleEffect(_currentEffect);
    Model* model = nextModel();
    model->worldMatrix = _modelMat;
    model->cullingMask = _cullingMask;
    model->setEffect(_currentEffect);
    model->setNode(_node);
    model->setInputAssembler(ia);
    if (Scene* scene = _flow != nullptr ? _flow->getScene() : nullptr) {
        scene->addModel(model);
    }
}

void ModelBatcher::flush() {
    // Nothing is emitted outside a walk, in the CUSTOM state, or before any batch or buffer has
    // been set.
    if (_commitState != CommitState::COMMON || !_walking || _currentEffect == nullptr || _buffer == nullptr) {
        return;
    }
    const uint32_t start = _buffer->getIndexStart();
    const uint32_t end = _buffer->getIndexOffset();
    // An empty range, with index start equal to index offset, produces no model.
    if (end <= start) {
        return;
    }
    _ia.setVertexBuffer(_buffer->getVertexBuffer());
    _ia.setIndexBuffer(_buffer->getIndexBuffer());
    _ia.setStart(static_cast<int32_t>(start));
    _ia.setCount(static_cast<int32_t>(end - start));
    addModel(_ia);
    _ia.clear();
    // For example, with start 0 and offset 120, the model draws 120 indices from 0, and the next
    // batch starts at 120.
    _buffer->setIndexStart(end);
}

void ModelBatcher::commitIA(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask) {
    if (node == nullptr || assembler == nullptr) {
        return;
    }
    changeCommitState(CommitState::CUSTOM);
    const std::vector<EffectVariant*>& effects = assembler->getEffects();
    InputAssembler* first = assembler->getIA(0);
    // The state has already changed, so any earlier batch is closed even when this assembler draws
    // nothing.
    if (effects.empty() || effects[0] == nullptr || first == nullptr) {
        return;
    }
    const bool useModel = assembler->isUseModel();
    const Mat4& matrix = useModel ? worldOf(node, assembler) : Mat4::IDENTITY;
    const auto startBatchOf = [&](EffectVariant* effect, const InputAssembler& ia) {
        flushIA();
        openBatch(node, effect, matrix, useModel, cullingMask);
        _ia.setVertexBuffer(ia.getVertexBuffer());
        _ia.setIndexBuffer(ia.getIndexBuffer());
        _ia.setStart(ia.getStart());
        _ia.setCount(0);
    };
    // Besides matching the effect, culling mask and model use, the first input assembler must be
    // mergeable with the pending one before it can extend it.
    const bool continues = _currentEffect != nullptr && _currentEffect->getHash() == effects[0]->getHash() &&
                           _cullingMask == cullingMask && !useModel && _ia.isMergeable(*first);
    if (!continues) {
        startBatchOf(effects[0], *first);
    }
    const size_t count = assembler->getIACount();
    for (size_t i = 0; i < count; ++i) {
        InputAssembler* ia = assembler->getIA(i);
        EffectVariant* effect = i < effects.size() ? effects[i] : nullptr;
        if (ia == nullptr || effect == nullptr) {
            continue;
        }
        // Input assemblers after the first always open their own batch; only the first can join an
        // earlier one.
        if (i > 0) {
            startBatchOf(effect, *ia);
        }
        // A count of -1 means all the buffer holds.
        const int64_t total = static_cast<int64_t>(std::max(_ia.getCount(), 0)) + ia->getPrimitiveCount();
        // The sum is taken in 64 bits and capped at INT32_MAX, so merging many input assemblers
        // cannot overflow the 32-bit count.
        _ia.setCount(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    }
}

void ModelBatcher::flushIA() {
    if (_commitState != CommitState::CUSTOM) {
        return;
    }
    if (_walking && _currentEffect != nullptr && _ia.getCount() > 0) {
        addModel(_ia);
    }
    // _ia is cleared even when no model was emitted, so a stale range is never reused.
    _ia.clear();
}

MeshBuffer* ModelBatcher::getBuffer(VertexFormat* format) {
    if (format == nullptr) {
        return nullptr;
    }
    // The current buffer is checked first. Otherwise buffers are found by the format's address,
    // and a missing one is created and owned here, to be deleted by the destructor. The result is
    // not made current.
    if (_buffer != nullptr && _buffer->getVertexFormat() == format) {
        return _buffer;
    }
    auto it = _buffers.find(format);
    if (it != _buffers.end()) {
        return it->second;
    }
    auto* buffer = new MeshBuffer(this, format);
    _buffers.emplace(format, buffer);
    return buffer;
}

} // namespace renderer
} // namespace keel
