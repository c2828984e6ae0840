/*
 * EffectBase routes getters and setters for defines, properties and render state to the passes
 * that getPasses returns. forPasses applies each call either to one pass by index or to all of
 * them for kAllPasses, and rejects any other index with a debug log. Effect supplies the passes
 * from its active technique, which init, switchTechnique or copy choose, and otherwise from
 * _noPasses.
 */
#include "renderer/core/Effect.h"

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

// --- EffectBase ---

bool EffectBase::isPassIndexValid(int passIdx) const {
    // Valid indices are kAllPasses and 0 through the pass count minus one; with no passes, only
    // kAllPasses is accepted.
    return passIdx == kAllPasses || (passIdx >= 0 && static_cast<size_t>(passIdx) < getPasses().size());
}

template <typename F> bool EffectBase::forPasses(int passIdx, int line, const char* operation, F&& apply) {
    if (!isPassIndexValid(passIdx)) {
        // The caller's number and operation name are printed with the rejected index, and nothing
        // is applied.
        gfxLog("D/renderer (%d): EffectBase::%s error passIdx [%d]\n", line, operation, passIdx);
        return false;
    }
    RefVector<Pass>& passes = getPasses();
    if (passIdx != kAllPasses) {
        apply(passes[static_cast<size_t>(passIdx)]);
        return true;
    }
    for (Pass* pass : passes) {
        apply(pass);
    }
    return true;
}

template <typename F> bool EffectBase::forPasses(int passIdx, int line, const char* operation, F&& apply) const {
    // The const form casts away const to share the loop, and hands apply each pass as a const
    // Pass*.
    return const_cast<EffectBase*>(this)->forPasses(passIdx, line, operation,
                                                    [&](const Pass* pass) { return apply(pass); });
}

const Value* EffectBase::getDefine(const std::string& name, int passIdx) const {
    const Value* found = nullptr;
    forPasses(passIdx, 43, "getDefine", [&](const Pass* pass) {
        // The first pass in order that has the define wins; later matches are ignored.
        if (found == nullptr) {
            found = pass->getDefine(name);
        }
    });
    return found;
}

void EffectBase::define(const std::string& name, const Value& value, int passIdx) {
    forPasses(passIdx, 66, "define", [&](Pass* pass) { pass->define(name, value); });
}

const EffectBase::Parameter* EffectBase::getProperty(const std::string& name, int passIdx) const {
    const Parameter* found = nullptr;
    forPasses(passIdx, 86, "getProperty", [&](const Pass* pass) {
        // Same first-match rule as getDefine.
        if (found == nullptr) {
            found = pass->getProperty(name);
        }
    });
    return found;
}

void EffectBase::setProperty(const std::string& name, const Parameter& value, int passIdx) {
    forPasses(passIdx, 109, "setProperty", [&](Pass* pass) { pass->setProperty(name, value); });
}

void EffectBase::setProperty(const std::string& name, void* value, int passIdx) {
    forPasses(passIdx, 129, "setProperty", [&](Pass* pass) { pass->setProperty(name, value); });
}

void EffectBase::setCullMode(int32_t cullMode, int passIdx) {
    forPasses(passIdx, 149, "setCullMode", [&](Pass* pass) { pass->setCullMode(cullMode); });
}

void EffectBase::setBlend(int32_t blend, int32_t blendEq, int32_t blendSrc, int32_t blendDst, int32_t blendAlphaEq,
                          int32_t blendSrcAlpha, int32_t blendDstAlpha, uint32_t blendColor, int passIdx) {
    forPasses(passIdx, 167, "setBlend", [&](Pass* pass) {
        pass->setBlend(blend, blendEq, blendSrc, blendDst, blendAlphaEq, blendSrcAlpha, blendDstAlpha, blendColor);
    });
}

void EffectBase::setStencilTest(int32_t enabled, int passIdx) {
    forPasses(passIdx, 185, "setStencilTest", [&](Pass* pass) { pass->setStencilTest(enabled); });
}

void EffectBase::setStencil(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                            int32_t writeMask, int passIdx) {
    forPasses(passIdx, 203, "setStencil", [&](Pass* pass) {
        // One set of stencil values is written to both front and back faces.
        pass->setStencilFront(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
        pass->setStencilBack(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
    });
}

void EffectBase::setDepth(int32_t depthTest, int32_t depthWrite, int32_t depthFunc, int passIdx) {
    forPasses(passIdx, 222, "setDepth", [&](Pass* pass) { pass->setDepth(depthTest, depthWrite, depthFunc); });
}

// --- Effect ---

Effect::Effect() = default;

Effect::~Effect() = default;

void Effect::init(const RefVector<Technique>& techniques) {
    // Assigning the effect's own vector is skipped. The first technique becomes active, or none
    // when the list is empty.
    if (&techniques != &_techniques) {
        _techniques = techniques;
    }
    _activeTechnique = _techniques.empty() ? nullptr : _techniques[0];
}

void Effect::switchTechnique(int index) {
    // An index outside the list leaves the active technique unchanged.
    if (index >= 0 && static_cast<size_t>(index) < _techniques.size()) {
        _activeTechnique = _techniques[static_cast<size_t>(index)];
    }
}

void Effect::clear() {
    // After clear, getPasses falls back to _noPasses.
    _activeTechnique = nullptr;
    _techniques.clear();
}

void Effect::copy(const Effect& other) {
    if (&other == this) {
        return;
    }
    // Each source technique is copied into a new one appended to this effect's list; release
    // balances the reference created by new. The first technique of the list then becomes active.
    for (Technique* source : other._techniques) {
        auto* technique = new Technique();
        technique->copy(*source);
        _techniques.pushBack(technique);
        technique->release();
    }
    if (!_techniques.empty()) {
        _activeTechnique = _techniques[0];
    }
}

// With no active technique, both overloads return _noPasses, so callers always get a list to
// iterate.
RefVector<Pass>& Effect::getPasses() { return _activeTechnique != nullptr ? _activeTechnique->getPasses() : _noPasses; }

const RefVector<Pass>& Effect::getPasses() const {
    return _activeTechnique != nullptr ? _activeTechnique->getPasses() : _noPasses;
}

} // namespace renderer
} // namespace keel
