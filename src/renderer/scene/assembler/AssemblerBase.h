#pragma once

// The base of every assembler: what turns one node's geometry into batcher
// input during the traversal. Holds the scripts' dirty word (a typed array
// whose first 32-bit value carries the bits below), whether batches are drawn
// with a model matrix, and an optional world matrix of its own.

#include <cstdint>
#include <memory>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "renderer/scene/SharedBlock.h"

namespace se {
class Object;
}

namespace keel {
namespace renderer {

class ModelBatcher;
class NodeProxy;
class Scene;

class AssemblerBase : public Ref {
public:
    // Bits of the dirty word.
    static constexpr uint32_t OPACITY_DIRTY = 0x1;
    static constexpr uint32_t VERTICES_DIRTY = 0x2;

    AssemblerBase();
    ~AssemblerBase() override;

    virtual void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    virtual void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    virtual void reset();
    // Whether postHandle must run after the children whatever the node's
    // flags say (something handle opened is still open).
    virtual bool hasPendingPostHandle() const { return false; }

    // Binds the dirty word's array (the array already bound: nothing; null:
    // ignored). A word of fewer than 4 bytes counts as unbound.
    void setDirty(se::Object* typedArray);
    void setDirtyMemory(void* data, size_t byteLength);
    bool isDirty(uint32_t flag) const { return hasDirtyWord() && (_dirty.load<uint32_t>(0) & flag) != 0; }
    void enableDirty(uint32_t flag);
    void disableDirty(uint32_t flag);
    bool hasDirtyWord() const { return _dirty.byteLength() >= 4; }

    void setUseModel(bool useModel) { _useModel = useModel; }
    bool isUseModel() const { return _useModel; }
    // Replaces the node's world matrix for this assembler's batches.
    void setCustomWorldMatrix(const Mat4& matrix);
    void clearCustomWorldMatrix() { _customWorldMatrix.reset(); }
    const Mat4* getCustomWorldMatrix() const { return _customWorldMatrix.get(); }

protected:
    // A problem with the scripts' data logs once until the data is bound
    // again: the traversal would repeat it every frame.
    void reportOnce(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void clearReported() { _reported = false; }

    SharedBlock _dirty;
    bool _useModel = false;
    std::unique_ptr<Mat4> _customWorldMatrix;

private:
    bool _reported = false;
};

} // namespace renderer
} // namespace keel
