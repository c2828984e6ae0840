#pragma once

// One drawable of the current frame: the geometry, the effect to draw it
// with, the node it belongs to, its world matrix and a culling mask. Models
// are reused from frame to frame.

#include <cstdint>

#include "math/Mat4.h"
#include "renderer/core/InputAssembler.h"

namespace keel {
namespace renderer {

class EffectBase;
class NodeProxy;
struct DrawItem;

class Model {
public:
    Model() = default;
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setEffect(EffectBase* effect);
    EffectBase* getEffect() const { return _effect; }
    void setInputAssembler(const InputAssembler& inputAssembler) { _inputAssembler = inputAssembler; }
    InputAssembler& getInputAssembler() { return _inputAssembler; }
    const InputAssembler& getInputAssembler() const { return _inputAssembler; }

    // Drops the node, the effect and the geometry; the world matrix and the
    // culling mask stay until next written.
    void reset();
    void extractDrawItem(DrawItem& item);

    // Written directly by the batcher.
    Mat4 worldMatrix;
    int32_t cullingMask = -1;

private:
    NodeProxy* _node = nullptr;
    EffectBase* _effect = nullptr;
    InputAssembler _inputAssembler;
};

} // namespace renderer
} // namespace keel
