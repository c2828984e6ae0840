#pragma once

// What a model is drawn with. EffectBase gives the operations that address
// every pass (index -1) or one pass; Effect is the shared effect with its
// techniques, one of them active.

#include <cstdint>
#include <string>

#include "base/Ref.h"
#include "base/RefVector.h"
#include "base/Value.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"

namespace keel {
namespace renderer {

class EffectBase : public Ref {
public:
    using Parameter = Technique::Parameter;

    // Pass index that selects every pass.
    static constexpr int kAllPasses = -1;

    ~EffectBase() override = default;

    virtual RefVector<Pass>& getPasses() = 0;
    virtual const RefVector<Pass>& getPasses() const = 0;

    // Each takes the pass index last: -1 for all passes, else one pass. An
    // index outside the passes (beyond the end, or below -1) is refused with
    // the operation's message and changes nothing; the getters give null.
    const Value* getDefine(const std::string& name, int passIdx = kAllPasses) const;
    void define(const std::string& name, const Value& value, int passIdx = kAllPasses);
    const Parameter* getProperty(const std::string& name, int passIdx = kAllPasses) const;
    void setProperty(const std::string& name, const Parameter& value, int passIdx = kAllPasses);
    void setProperty(const std::string& name, void* value, int passIdx = kAllPasses);
    void setCullMode(int32_t cullMode, int passIdx = kAllPasses);
    void setBlend(int32_t blend, int32_t blendEq, int32_t blendSrc, int32_t blendDst, int32_t blendAlphaEq,
                  int32_t blendSrcAlpha, int32_t blendDstAlpha, uint32_t blendColor, int passIdx = kAllPasses);
    void setStencilTest(int32_t enabled, int passIdx = kAllPasses);
    void setStencil(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                    int32_t writeMask, int passIdx = kAllPasses);
    void setDepth(int32_t depthTest, int32_t depthWrite, int32_t depthFunc, int passIdx = kAllPasses);

    // Whether a pass index selects anything: -1, or a pass that exists.
    bool isPassIndexValid(int passIdx) const;

protected:
    EffectBase() = default;

private:
    // Calls `apply` for each pass the index selects; false (with the
    // message, `line` its number) when the index is refused.
    template <typename F> bool forPasses(int passIdx, int line, const char* operation, F&& apply);
    template <typename F> bool forPasses(int passIdx, int line, const char* operation, F&& apply) const;
};

class Effect final : public EffectBase {
public:
    Effect();
    ~Effect() override;

    // Replaces the technique list and makes its first technique active
    // (none for an empty list).
    void init(const RefVector<Technique>& techniques);
    // An index outside the list (negative included) changes nothing.
    void switchTechnique(int index);
    // Releases every technique; no technique is active afterwards.
    void clear();
    // Appends copies of the other effect's techniques (with new passes) and
    // makes the first technique of the whole list active.
    void copy(const Effect& other);

    const RefVector<Technique>& getTechniques() const { return _techniques; }
    Technique* getActiveTechnique() const { return _activeTechnique; }

    // The active technique's passes; an empty list when none is active.
    RefVector<Pass>& getPasses() override;
    const RefVector<Pass>& getPasses() const override;

private:
    RefVector<Technique> _techniques;
    Technique* _activeTechnique = nullptr;
    // Handed out while no technique is active; never filled.
    RefVector<Pass> _noPasses;
};

} // namespace renderer
} // namespace keel
