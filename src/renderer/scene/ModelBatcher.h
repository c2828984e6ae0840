#pragma once

// Turns the geometry the assemblers commit during the traversal into few
// models. Consecutive commits that share an effect (by its hash), a culling
// mask and a vertex format go into one index range of one mesh buffer and
// become one model; custom assemblers, which bring their own GPU buffers, are
// merged by input assembler. Owned by the render flow, which starts and ends
// the batch around each traversal.
//
// The hash is the scripts' word for "same material": two effects they give
// one hash draw in one batch with the first one's properties and textures.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "math/Mat4.h"
#include "renderer/core/InputAssembler.h"

namespace keel {
namespace renderer {

class Assembler;
class CustomAssembler;
class EffectVariant;
class MeshBuffer;
class Model;
class NodeProxy;
class RenderFlow;
class StencilManager;
class VertexFormat;

class ModelBatcher {
public:
    enum class CommitState : int { NONE = 0, COMMON = 1, CUSTOM = 2 };

    explicit ModelBatcher(RenderFlow* flow);
    ~ModelBatcher();
    ModelBatcher(const ModelBatcher&) = delete;
    ModelBatcher& operator=(const ModelBatcher&) = delete;

    void startBatch();
    // Closes the open batch of either kind and uploads every mesh buffer.
    void terminateBatch();
    void reset();

    // An assembler's records into mesh buffers (called by its handle).
    void commit(NodeProxy* node, Assembler* assembler, int32_t cullingMask);
    // A custom assembler's input assemblers.
    void commitIA(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask);
    // Turns the open run of the current mesh buffer into a model.
    void flush();
    void flushIA();
    void changeCommitState(CommitState state);

    // The mesh buffer of a format, made on first use.
    MeshBuffer* getBuffer(VertexFormat* format);
    MeshBuffer* getCurrentBuffer() const { return _buffer; }
    void setCurrentBuffer(MeshBuffer* buffer) { _buffer = buffer; }
    void setCurrentEffect(EffectVariant* effect);
    EffectVariant* getCurrentEffect() const { return _currentEffect; }
    void setNode(NodeProxy* node);

    RenderFlow* getFlow() const { return _flow; }
    // Models made since the batch started.
    int getModelCount() const { return _modelOffset; }
    bool isWalking() const { return _walking; }
    CommitState getCommitState() const { return _commitState; }

private:
    // Starts a new batch for an effect.
    void openBatch(NodeProxy* node, EffectVariant* effect, const Mat4& matrix, bool useModel, int32_t cullingMask);
    Model* nextModel();
    void addModel(const InputAssembler& ia);

    int _modelOffset = 0;
    int32_t _cullingMask = 0;
    bool _walking = false;
    bool _useModel = false;
    Mat4 _modelMat;
    CommitState _commitState = CommitState::NONE;
    NodeProxy* _node = nullptr;
    MeshBuffer* _buffer = nullptr;
    EffectVariant* _currentEffect = nullptr;
    RenderFlow* _flow = nullptr;
    StencilManager* _stencilManager = nullptr;
    InputAssembler _ia;
    std::vector<Model*> _modelPool;
    std::unordered_map<VertexFormat*, MeshBuffer*> _buffers;
};

} // namespace renderer
} // namespace keel
