#pragma once

// Nested masks on the stencil buffer. Each open mask owns one stencil bit;
// the mask assembler pushes a mask, draws its clearing shape, its shape and
// then the masked content, and pops it. Each time a batch closes, the
// manager writes the stencil state of the current stage into all passes of
// the batch's effect.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keel {
namespace renderer {

class EffectBase;

class StencilManager {
public:
    enum class Stage : int32_t { DISABLED = 0, CLEAR = 1, ENTER_LEVEL = 2, ENABLED = 3 };

    // Masks with a stencil bit of their own.
    static constexpr int32_t kMaxLevel = 8;

    static StencilManager* getInstance();

    void reset();
    // Deeper masks than kMaxLevel are kept (and logged) but get no bit: they mask nothing.
    void pushMask(bool inverted);
    void clear() { _stage = Stage::CLEAR; }
    void enterLevel() { _stage = Stage::ENTER_LEVEL; }
    void enableMask() { _stage = Stage::ENABLED; }
    void exitMask();
    void handleEffect(EffectBase* effect);

    Stage getStage() const { return _stage; }
    size_t getMaskCount() const { return _maskStack.size(); }

private:
    StencilManager() = default;

    int32_t _maxLevel = kMaxLevel;
    std::vector<bool> _maskStack;
    Stage _stage = Stage::DISABLED;
};

} // namespace renderer
} // namespace keel
