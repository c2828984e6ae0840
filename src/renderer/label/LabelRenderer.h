#pragma once

// One text label of the scripts, drawn from glyph atlases. The scripts keep
// its settings in two small blocks the native side reads in place: the
// configuration block ("_cfg": change flags, font size, minimum raster
// size) and the layout block ("_layout", see LabelLayoutBlock). Text and
// font path are the "string" and "fontPath" properties of the label's own
// script object. Each render turns the changes flagged since the last one
// into a new layout and refills the custom assembler of the label's node.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "renderer/label/LabelLayout.h"

namespace se {
class Object;
}

namespace keel {

namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer

// Bytes shared with the scripts and what keeps them where they are (the
// script buffer's backing store) while native code points into them.
struct LabelSharedBytes {
    uint8_t* data = nullptr;
    size_t length = 0;
    std::shared_ptr<void> keeper;
};

class LabelRenderer : public Ref, public LabelLayoutOwner {
public:
    static constexpr size_t kConfigSize = 12;
    // Change flags: the text, the layout or font settings, the effect.
    static constexpr uint32_t kTextChanged = 1;
    static constexpr uint32_t kLayoutChanged = 2;
    static constexpr uint32_t kEffectChanged = 4;

    LabelRenderer();
    ~LabelRenderer() override;
    LabelRenderer(const LabelRenderer&) = delete;
    LabelRenderer& operator=(const LabelRenderer&) = delete;

    // Binds the label's script object and its two blocks in place of the
    // ones bound before; the blocks' storage is held until the next bind or
    // the end of the renderer, so a script that drops or replaces the
    // buffers never leaves this side reading freed memory. False (nothing
    // changed) when a block is shorter than its layout. A layout built on
    // the old blocks is dropped: the next render builds it anew.
    bool bindSharedBlock(se::Object* owner, LabelSharedBytes config, LabelSharedBytes layout);
    bool isBound() const { return _config.data != nullptr; }

    // Retaining setter; a new effect flags the layout for a rebuild.
    void setEffect(renderer::EffectVariant* effect);
    // Retaining setter of the node whose assembler is filled.
    void bindNodeProxy(renderer::NodeProxy* node);
    // The script component told the content size. Held by its own reference
    // count and a root while stored.
    void setJsComponent(se::Object* component);
    se::Object* getJsComponent() const override { return _component; }

    // Brings the label up to date with the blocks and the text. Nothing
    // before the blocks are bound, without an effect, or while the text or
    // the font path is empty (the flags stay as they are then). A layout
    // that left letters for later (more new glyphs than one layout renders)
    // is laid out again at each render until it has them all.
    void render();

    renderer::EffectVariant* getEffect() const { return _effect; }
    renderer::NodeProxy* getNodeProxy() const { return _node; }
    LabelLayout* getLayout() const { return _layout.get(); }
    uint32_t getUpdateFlags() const;

private:
    void setUpdateFlags(uint32_t flags);
    float configFloat(size_t offset) const;
    std::string ownerString(const char* name) const;
    // Creates the layout when there is none and the text and font are set.
    void genStringLayout(const std::string& fontPath, const std::string& text);
    void renderIfChange();
    void doRender();
    // Drops the layout; one in use by a render on the stack lives until
    // that render ends (the scripts run inside a layout).
    void retireLayout();

    std::unique_ptr<LabelLayout> _layout;
    se::Object* _owner = nullptr;     // this label's script object; its wrapper is counted
    se::Object* _component = nullptr; // counted and rooted
    LabelSharedBytes _config;
    LabelSharedBytes _layoutBlock;
    renderer::NodeProxy* _node = nullptr;
    renderer::EffectVariant* _effect = nullptr;
    bool _rendering = false;
    std::vector<std::unique_ptr<LabelLayout>> _retiredLayouts;
};

} // namespace keel
