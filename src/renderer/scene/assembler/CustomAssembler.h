#pragma once

// An assembler that brings complete input assemblers with GPU buffers of its
// own (middleware objects, meshes): its handle commits them to the batcher
// as they are, one effect per input assembler.

#include <cstddef>
#include <memory>
#include <vector>

#include "renderer/core/InputAssembler.h"
#include "renderer/scene/assembler/AssemblerBase.h"

namespace keel {
namespace renderer {

class EffectVariant;
class IndexBuffer;
class VertexBuffer;

class CustomAssembler : public AssemblerBase {
public:
    CustomAssembler();
    ~CustomAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // No input assembler in use; every pooled one cleared.
    void reset() override;
    virtual void updateIARange(size_t index, int32_t start, int32_t count);
    virtual void updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer);
    virtual size_t getIACount() const { return _iaCount; }
    // The pooled input assembler `index`: appended when index equals the
    // pool's size, null (logged) beyond; in use from then on.
    virtual InputAssembler* adjustIA(size_t index);
    // Appends at the end of the list, replaces below it, refuses (logged) beyond.
    virtual void updateEffect(size_t index, EffectVariant* effect);
    virtual void clearEffect();

    // The input assembler `index` while in use, else null.
    InputAssembler* getIA(size_t index) const { return index < _iaCount ? _iaPool[index].get() : nullptr; }
    const std::vector<EffectVariant*>& getEffects() const { return _effects; }
    EffectVariant* getEffect(size_t index) const { return index < _effects.size() ? _effects[index] : nullptr; }

protected:
    std::vector<std::unique_ptr<InputAssembler>> _iaPool;
    std::vector<EffectVariant*> _effects;
    size_t _iaCount = 0;
};

} // namespace renderer
} // namespace keel
