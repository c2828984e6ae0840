#pragma once

// One draw of a model: the program to use, its uniform values (properties),
// the defines that choose the program variant, the stage, and 27 render-state
// values. A pass may have a parent; whatever it does not set itself, it takes
// from the parent chain, and in the end from the default table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"
#include "base/Value.h"
#include "renderer/core/Technique.h"

namespace keel {
namespace renderer {

class Program;

class Pass : public Ref {
public:
    using Parameter = Technique::Parameter;
    using PropertyMap = std::unordered_map<size_t, Parameter>;
    using DefineMap = std::map<std::string, Value>;

    // Indices of the state block.
    enum State : int {
        CULL_MODE = 0,
        BLEND,
        BLEND_EQ,
        BLEND_SRC,
        BLEND_DST,
        BLEND_ALPHA_EQ,
        BLEND_SRC_ALPHA,
        BLEND_DST_ALPHA,
        BLEND_COLOR,
        DEPTH_TEST,
        DEPTH_WRITE,
        DEPTH_FUNC,
        STENCIL_TEST,
        STENCIL_FUNC_FRONT,
        STENCIL_REF_FRONT,
        STENCIL_MASK_FRONT,
        STENCIL_FAIL_OP_FRONT,
        STENCIL_ZFAIL_OP_FRONT,
        STENCIL_ZPASS_OP_FRONT,
        STENCIL_WRITE_MASK_FRONT,
        STENCIL_FUNC_BACK,
        STENCIL_REF_BACK,
        STENCIL_MASK_BACK,
        STENCIL_FAIL_OP_BACK,
        STENCIL_ZFAIL_OP_BACK,
        STENCIL_ZPASS_OP_BACK,
        STENCIL_WRITE_MASK_BACK,
        STATE_COUNT
    };

    // A child pass: its own program name, the parent's everything else.
    Pass(const std::string& programName, Pass* parent);
    // A root pass as an effect description makes it.
    Pass(const std::string& programName, const PropertyMap& properties, const ValueMap& defines);
    // Empty: the target of copy().
    Pass();
    ~Pass() override;

    void setCullMode(int32_t mode) { setState(CULL_MODE, mode); }
    void setBlend(int32_t blend, int32_t blendEq, int32_t blendSrc, int32_t blendDst, int32_t blendAlphaEq,
                  int32_t blendSrcAlpha, int32_t blendDstAlpha, uint32_t blendColor);
    void setDepth(int32_t depthTest, int32_t depthWrite, int32_t depthFunc);
    // Each turns the stencil test on.
    void setStencilFront(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                         int32_t writeMask);
    void setStencilBack(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                        int32_t writeMask);
    void setStencilTest(int32_t value) { setState(STENCIL_TEST, value); }
    void setStage(const std::string& stage) { _stage = stage; }

    // Sets one entry of this pass's own state; every value, -1 and
    // 0xFFFFFFFF included, is kept as given.
    void setState(int index, int32_t value);
    // Makes one entry inherited again.
    void clearState(int index);
    // Whether this pass sets the entry itself.
    bool hasOwnState(int index) const;
    // The value of the nearest pass of the chain that sets it, else the default.
    int32_t getState(int index) const;
    // Every entry as getState gives it, in one walk of the chain.
    void getStates(int32_t (&out)[STATE_COUNT]) const;
    static int32_t getDefaultState(int index);

    // The stage of the nearest pass of the chain that has one; empty when none.
    const std::string& getStage() const;
    const std::string& getProgramName() const { return _programName; }
    size_t getHashName() const { return _hashName; }
    Pass* getParent() const { return _parent; }
    size_t getDefinesHash() const { return _definesHash; }
    const DefineMap& getDefines() const { return _defines; }
    const PropertyMap& getProperties() const { return _properties; }

    // The parameter in this pass or the nearest ancestor that has it.
    const Parameter* getProperty(const std::string& name) const;
    const Parameter* getProperty(size_t nameHash) const;
    // The value in the nearest pass of the chain that defines the name.
    const Value* getDefine(const std::string& name) const;
    // For each uniform of the program, in its order, the property of that
    // name through the chain, or null. Kept until a pass anywhere gains a
    // property name or a parent: draws look them up once.
    const std::vector<const Parameter*>& getUniformProperties(const Program& program) const;

    // Stores a copy in this pass, whether or not an ancestor has it.
    void setProperty(const std::string& name, const Parameter& parameter);
    // A raw value (a texture) for a property this pass or an ancestor has;
    // keeps the "KL_USE_ALPHA_ATLAS_" define of the property in step.
    void setProperty(const std::string& name, void* value);
    // Adds or replaces a define; the defines hash follows.
    void define(const std::string& name, const Value& value);

    // Appends the define maps of the chain, root first, to `defines` and
    // folds each pass's defines hash into `hash`.
    void extractDefines(size_t& hash, std::vector<const DefineMap*>& defines) const;

    // Everything of the other pass; the parent is shared.
    void copy(const Pass& other);

    // The hash of a define set: two sets that make the same shader source
    // hash alike, different ones apart.
    static size_t hashDefines(const DefineMap& defines);

private:
    void setParent(Pass* parent);
    // A property name was added or a chain changed somewhere.
    static void propertiesChanged() { ++_propertyEpoch; }

    static inline uint64_t _propertyEpoch = 1;

    std::string _programName;
    size_t _hashName = 0;
    // Retained: a child must never outlive the pass it reads from.
    Pass* _parent = nullptr;
    PropertyMap _properties;
    DefineMap _defines;
    size_t _definesHash = 0;
    int32_t _states[STATE_COUNT] = {};
    // Bit i set: this pass sets state i itself.
    uint32_t _ownStates = 0;
    std::string _stage;
    // What getUniformProperties found, for the program of that id and epoch.
    mutable std::vector<const Parameter*> _uniformProperties;
    mutable uint32_t _uniformProgramId = 0;
    mutable uint64_t _uniformEpoch = 0;
};

} // namespace renderer
} // namespace keel
