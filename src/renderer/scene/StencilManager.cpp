/*
 * Tracks a stack of nested masks, one inverted flag each, plus the current stage. It turns them
 * into front and back stencil state on every pass of an effect. Mask level n-1 owns bit 1 <<
 * (n-1), which is also the write mask, so each stage writes only that level's bit.
 */
#include "renderer/scene/StencilManager.h"

#include <GLES3/gl3.h>

#include "base/Log.h"
#include "renderer/core/Effect.h"

namespace keel {
namespace renderer {

StencilManager* StencilManager::getInstance() {
    // Created on the first call and kept for the rest of the program.
    static StencilManager* instance = new StencilManager();
    return instance;
}

void StencilManager::reset() {
    _maskStack.clear();
    _stage = Stage::DISABLED;
}

void StencilManager::pushMask(bool inverted) {
    if (_maskStack.size() >= static_cast<size_t>(_maxLevel)) {
        log("StencilManager:pushMask _maxLevel:%d is out of range", _maxLevel);
    }
    _maskStack.push_back(inverted);
}

void StencilManager::exitMask() {
    if (_maskStack.empty()) {
        log("StencilManager:exitMask _maskStack:%zu size is 0", _maskStack.size());
    } else {
        _maskStack.pop_back();
    }
    _stage = _maskStack.empty() ? Stage::DISABLED : Stage::ENABLED;
}

void StencilManager::handleEffect(EffectBase* effect) {
    if (effect == nullptr) {
        return;
    }
    RefVector<Pass>& passes = effect->getPasses();
    // With no mask open, the only change is switching the stencil test off where it was on.
    if (_stage == Stage::DISABLED) {
        for (Pass* pass : passes) {
            if (pass->getState(Pass::STENCIL_TEST) != 0) {
                pass->setStencilTest(0);
            }
        }
        return;
    }
    const size_t n = _maskStack.size();
    if (n == 0) {
        return;
    }
    // 64-bit arithmetic: no shift past the width at any depth; levels beyond
    // the eighth have no bit left in an 8-bit stencil buffer.
    const uint64_t level = n - 1;
    // Example: three masks give level 2 and bit 4; a ninth mask gets bit 0 and writes nothing.
    const int32_t bit = level < 8 ? static_cast<int32_t>(1u << level) : 0;
    const bool inverted = _maskStack.back();
    int32_t func = GL_NEVER;
    int32_t ref = bit;
    int32_t readMask = bit;
    int32_t failOp = GL_KEEP;
    switch (_stage) {
    case Stage::CLEAR:
        // With GL_NEVER every fragment fails, so the fail operation clears the level's bit, or
        // sets it to ref for an inverted mask.
        failOp = inverted ? GL_REPLACE : GL_ZERO;
        break;
    case Stage::ENTER_LEVEL:
        // The mask shape sets its bit inside the shape, or clears it there when the mask is
        // inverted.
        failOp = inverted ? GL_ZERO : GL_REPLACE;
        break;
    case Stage::ENABLED: {
        func = GL_EQUAL;
        // Content passes only where the bits of all open levels are set: three masks give ref and
        // read mask 7.
        const uint64_t all = n >= 32 ? 0xFFFFFFFFull : (1ull << n) - 1;
        ref = static_cast<int32_t>(static_cast<uint32_t>(all));
        readMask = static_cast<int32_t>(all & 0xFF);
        break;
    }
    default:
        return;
    }
    for (Pass* pass : passes) {
        pass->setStencilFront(func, ref, readMask, failOp, GL_KEEP, GL_KEEP, bit);
        pass->setStencilBack(func, ref, readMask, failOp, GL_KEEP, GL_KEEP, bit);
    }
}

} // namespace renderer
} // namespace keel
