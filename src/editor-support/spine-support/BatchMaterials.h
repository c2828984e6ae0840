#pragma once

// The materials of a skeleton's draw batches: the effect at each batch index
// of the node's custom assembler, copied from the template effect and set up
// for one texture and blend mode. An effect is set up again only when what it
// was set up for changes (texture, blend mode, tint, batching,
// premultiplication or the template effect), so a skeleton that draws the
// same batches frame after frame touches no effect property.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keel {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
class Texture2D;
} // namespace renderer
} // namespace keel

namespace spine {

class BatchMaterials {
public:
    BatchMaterials() = default;
    ~BatchMaterials();
    BatchMaterials(const BatchMaterials&) = delete;
    BatchMaterials& operator=(const BatchMaterials&) = delete;

    // The number batches are told apart by: unique per texture object.
    static uint32_t textureIdOf(const keel::renderer::Texture2D* texture);

    // The blend mode a slot is drawn and batched with: a stored mode outside
    // the four the runtime names counts as normal.
    static int32_t drawnBlendMode(uint32_t storedMode);

    // The node's custom assembler emptied for a new frame, drawing in model
    // space unless `batch`; null (nothing to draw into) without a node, a
    // template effect or a custom assembler.
    static keel::renderer::CustomAssembler* startFrame(keel::renderer::NodeProxy* node,
                                                       keel::renderer::EffectVariant* templateEffect, bool batch);

    // Makes the assembler's effect at `index` (created from `templateEffect`
    // when there is none) draw `texture` with the blend of the runtime's
    // `blendMode`.
    void setUp(keel::renderer::CustomAssembler& assembler, size_t index, keel::renderer::EffectVariant* templateEffect,
               keel::renderer::Texture2D* texture, int32_t blendMode, bool tint, bool batch, bool premultiplied);
    // Lets go of every effect held.
    void clear();

private:
    struct Key {
        keel::renderer::EffectVariant* effect = nullptr;
        keel::renderer::EffectVariant* templateEffect = nullptr;
        uint64_t templateHashBits = 0;
        uint32_t texture = 0;
        int32_t blendMode = 0;
        bool tint = false;
        bool batch = false;
        // Picks the blend source factor.
        bool premultiplied = false;
        bool operator==(const Key& other) const;
    };

    // By batch index; each holds a reference to its effects.
    std::vector<Key> _keys;
};

} // namespace spine
