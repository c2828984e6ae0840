/*
 * Keeps one script label in step with its shared blocks and draws it into its node's custom
 * assembler. Binding stores the script object and the config and layout blocks, and the effect,
 * node and component are held by reference counts. Each render reads the change flags from the
 * config block and then either rebuilds the layout, updates its text in place, or does nothing,
 * before refilling the assembler. The _rendering flag turns away renders that scripts start during
 * a layout. Layouts dropped meanwhile wait in _retiredLayouts until the running render returns.
 */
#include "renderer/label/LabelRenderer.h"

#include <cstring>
#include <utility>

#include "base/Log.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {

namespace {

// Offsets in the configuration block.
constexpr size_t kFlagsOffset = 0;
// The config block is 12 bytes, kConfigSize: the flags word at 0, then the font size and the
// minimum raster size as floats.
constexpr size_t kFontSizeOffset = 4;
constexpr size_t kMinRasterSizeOffset = 8;

} // namespace

LabelRenderer::LabelRenderer() = default;

LabelRenderer::~LabelRenderer() {
    if (_effect != nullptr) {
        _effect->release();
    }
    if (_node != nullptr) {
        _node->release();
    }
    setJsComponent(nullptr);
    _layout.reset();
    _retiredLayouts.clear();
    if (_owner != nullptr) {
        _owner->decRef();
    }
}

// The checks come before any state changes, so a refused bind keeps the old blocks, owner and
// layout. The new owner is counted before the old one is released, so rebinding the same object
// never lets its count pass through zero.
bool LabelRenderer::bindSharedBlock(se::Object* owner, LabelSharedBytes config, LabelSharedBytes layout) {
    if (config.data == nullptr || config.length < kConfigSize || layout.data == nullptr ||
        layout.length < LabelLayoutBlock::kSize) {
        return false;
    }
    // The layout was built on the old blocks, so it is dropped before their keepers are replaced.
    retireLayout();
    if (owner != nullptr) {
        owner->incRef();
    }
    if (_owner != nullptr) {
        _owner->decRef();
    }
    _owner = owner;
    _config = std::move(config);
    _layoutBlock = std::move(layout);
    return true;
}

// Read with memcpy because the shared bytes need not be aligned for a uint32_t. Returns 0 before a
// bind.
uint32_t LabelRenderer::getUpdateFlags() const {
    uint32_t flags = 0;
    if (_config.data != nullptr) {
        std::memcpy(&flags, _config.data + kFlagsOffset, sizeof(flags));
    }
    return flags;
}

void LabelRenderer::setUpdateFlags(uint32_t flags) {
    if (_config.data != nullptr) {
        std::memcpy(_config.data + kFlagsOffset, &flags, sizeof(flags));
    }
}

float LabelRenderer::configFloat(size_t offset) const {
    float value = 0;
    if (_config.data != nullptr) {
        std::memcpy(&value, _config.data + offset, sizeof(value));
    }
    return value;
}

// The effect flag is ORed into the shared word, so flags the scripts set already stay set.
void LabelRenderer::setEffect(renderer::EffectVariant* effect) {
    if (replaceRetained(_effect, effect)) {
        setUpdateFlags(getUpdateFlags() | kEffectChanged);
    }
}

void LabelRenderer::bindNodeProxy(renderer::NodeProxy* node) { replaceRetained(_node, node); }

void LabelRenderer::setJsComponent(se::Object* component) {
    if (component == _component) {
        return;
    }
    // The new one first: it may be held only through the old one.
    if (component != nullptr) {
        component->root();
        component->incRef();
    }
    se::Object* old = _component;
    _component = component;
    if (old != nullptr) {
        old->unroot();
        old->decRef();
    }
}

// Any missing piece yields an empty string: no owner, no script object, no property, or a value
// that is not a string. render treats an empty result as nothing to draw.
std::string LabelRenderer::ownerString(const char* name) const {
    se::Value value;
    if (_owner == nullptr || !_owner->hasScriptObject() || !_owner->getProperty(name, &value) ||
        !value.isString()) {
        return std::string();
    }
    return value.toString();
}

void LabelRenderer::retireLayout() {
    if (_layout == nullptr) {
        return;
    }
    // A layout running on the stack is parked instead of destroyed. Outside a render it is
    // destroyed at once.
    if (_rendering) {
        _retiredLayouts.push_back(std::move(_layout));
    }
    _layout.reset();
}

void LabelRenderer::render() {
    // The scripts run inside a render (the node's content size); a render
    // they start from there would rebuild the layout under the one running.
    if (_rendering || _config.data == nullptr) {
        return;
    }
    const std::string text = ownerString("string");
    const std::string fontPath = ownerString("fontPath");
    if (_effect == nullptr || text.empty() || fontPath.empty()) {
        return;
    }
    // The retain and release pair holds a count on the renderer for the whole render, while
    // scripts may run inside it.
    retain();
    _rendering = true;
    if (_layout == nullptr) {
        genStringLayout(fontPath, text);
        // The new layout already reflects the layout and effect settings, so only those bits are
        // cleared. The text bit stays: with flags 7 they become 1, and renderIfChange then updates
        // the text.
        setUpdateFlags(getUpdateFlags() & ~(kLayoutChanged | kEffectChanged));
    }
    renderIfChange();
    _rendering = false;
    // Cleared only after _rendering is false, since nothing on the stack can still be inside a
    // retired layout.
    _retiredLayouts.clear();
    release();
}

void LabelRenderer::genStringLayout(const std::string& fontPath, const std::string& text) {
    if (_layout != nullptr || fontPath.empty() || text.empty() || _config.data == nullptr) {
        return;
    }
    _layout = std::make_unique<LabelLayout>(this);
    LabelLayout* layout = _layout.get();
    // The view shares the block's keeper, so the layout's copy keeps the bytes alive even after a
    // rebind replaces _layoutBlock.
    const LabelLayoutBlock block(_layoutBlock.data, _layoutBlock.length, _layoutBlock.keeper);
    // A font that does not load leaves a layout without glyphs: nothing is
    // drawn until the settings change.
    layout->init(fontPath, text, configFloat(kFontSizeOffset), configFloat(kMinRasterSizeOffset), block);
}

void LabelRenderer::renderIfChange() {
    if (_layout == nullptr) {
        return;
    }
    const uint32_t flags = getUpdateFlags();
    // A layout or effect change rebuilds from scratch. A text change, or letters still to come,
    // updates the existing layout in place. The flag word is then cleared, including any bits not
    // handled here.
    if ((flags & (kLayoutChanged | kEffectChanged)) != 0) {
        retireLayout();
        // If the text or font path is now empty, no layout is made and doRender returns early.
        genStringLayout(ownerString("fontPath"), ownerString("string"));
        doRender();
    } else if ((flags & kTextChanged) != 0 || _layout->hasLettersToCome()) {
        // A layout with letters to come adds the next share each render.
        LabelLayout* layout = _layout.get();
        if (layout->isInitialised()) {
            layout->updateContent(ownerString("string"), true);
        }
        doRender();
    }
    setUpdateFlags(0);
}

void LabelRenderer::doRender() {
    // Read again: the scripts ran inside the layout and may have changed
    // the effect or the node.
    if (_layout == nullptr || _effect == nullptr || _node == nullptr) {
        return;
    }
    renderer::AssemblerBase* assembler = _node->getAssembler();
    if (assembler == nullptr) {
        return;
    }
    // Only a custom assembler can take the label's quads; any other kind is logged and the label
    // is skipped.
    auto* custom = dynamic_cast<renderer::CustomAssembler*>(assembler);
    if (custom == nullptr) {
        log("LabelRenderer: the node's assembler is not a custom assembler; the label is not drawn");
        return;
    }
    _layout->fillAssembler(custom, _effect);
}

} // namespace keel
