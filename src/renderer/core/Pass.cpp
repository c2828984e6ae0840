/*
 * Holds one draw pass: a program name, properties keyed by name hash, shader defines with a cached
 * hash, and a fixed array of render states with a bitmask of those set here. A pass may have a
 * retained parent; every lookup walks from this pass up the parent chain and, for states, ends at
 * the defaults table, so a child overrides only what it sets. extractDefines gathers the define
 * maps root first, and getUniformProperties caches what each program uniform resolves to until
 * properties or program change.
 */
#include "renderer/core/Pass.h"

#include <GLES3/gl3.h>

#include "math/MathUtil.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"

namespace keel {
namespace renderer {

namespace {

// Indexed by the state constants, so entries must keep their order; these answer any state no pass
// in the chain has set.
constexpr int32_t kDefaultStates[Pass::STATE_COUNT] = {
    GL_BACK,                          // cull mode
    0,                                // blend
    GL_FUNC_ADD,                      // blend equation
    GL_SRC_ALPHA,                     // blend source
    GL_ONE_MINUS_SRC_ALPHA,           // blend destination
    GL_FUNC_ADD,                      // blend alpha equation
    GL_SRC_ALPHA,                     // blend source alpha
    GL_ONE_MINUS_SRC_ALPHA,           // blend destination alpha
    static_cast<int32_t>(0xFFFFFFFF), // blend colour
    0,                                // depth test
    0,                                // depth write
    GL_LESS,                          // depth function
    2,                                // stencil test: on, always passing
    GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF, // front: function, reference, masks, operations
    GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF, // back
};

size_t hashOf(const std::string& text) { return std::hash<std::string>{}(text); }

bool validState(int index) { return index >= 0 && index < Pass::STATE_COUNT; }

} // namespace

// A child starts with no properties, defines or states of its own and reads them all through the
// parent.
Pass::Pass(const std::string& programName, Pass* parent) : _programName(programName), _hashName(hashOf(programName)) {
    setParent(parent);
}

Pass::Pass(const std::string& programName, const PropertyMap& properties, const ValueMap& defines)
    : _programName(programName), _hashName(hashOf(programName)), _properties(properties) {
    _properties.max_load_factor(1.0f);
    // Defines are inserted one by one into this pass's map, and the define hash is computed once
    // afterwards.
    for (const auto& define : defines) {
        _defines[define.first] = define.second;
    }
    _definesHash = hashDefines(_defines);
}

Pass::Pass() = default;

Pass::~Pass() { setParent(nullptr); }

void Pass::setParent(Pass* parent) {
    if (parent == _parent) {
        return;
    }
    // Counted as a property change, since every inherited property can differ under the new
    // parent.
    propertiesChanged();
    // Retaining the new parent before releasing the old keeps a parent reachable only through the
    // old one alive.
    if (parent != nullptr) {
        parent->retain();
    }
    if (_parent != nullptr) {
        _parent->release();
    }
    _parent = parent;
}

void Pass::setBlend(int32_t blend, int32_t blendEq, int32_t blendSrc, int32_t blendDst, int32_t blendAlphaEq,
                    int32_t blendSrcAlpha, int32_t blendDstAlpha, uint32_t blendColor) {
    setState(BLEND, blend);
    setState(BLEND_EQ, blendEq);
    setState(BLEND_SRC, blendSrc);
    setState(BLEND_DST, blendDst);
    setState(BLEND_ALPHA_EQ, blendAlphaEq);
    setState(BLEND_SRC_ALPHA, blendSrcAlpha);
    setState(BLEND_DST_ALPHA, blendDstAlpha);
    setState(BLEND_COLOR, static_cast<int32_t>(blendColor));
}

void Pass::setDepth(int32_t depthTest, int32_t depthWrite, int32_t depthFunc) {
    setState(DEPTH_TEST, depthTest);
    setState(DEPTH_WRITE, depthWrite);
    setState(DEPTH_FUNC, depthFunc);
}

void Pass::setStencilFront(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                           int32_t writeMask) {
    // Setting either stencil side also sets the test to 1, replacing the default 2.
    setState(STENCIL_TEST, 1);
    setState(STENCIL_FUNC_FRONT, func);
    setState(STENCIL_REF_FRONT, ref);
    setState(STENCIL_MASK_FRONT, mask);
    setState(STENCIL_FAIL_OP_FRONT, failOp);
    setState(STENCIL_ZFAIL_OP_FRONT, zFailOp);
    setState(STENCIL_ZPASS_OP_FRONT, zPassOp);
    setState(STENCIL_WRITE_MASK_FRONT, writeMask);
}

void Pass::setStencilBack(int32_t func, int32_t ref, int32_t mask, int32_t failOp, int32_t zFailOp, int32_t zPassOp,
                          int32_t writeMask) {
    setState(STENCIL_TEST, 1);
    setState(STENCIL_FUNC_BACK, func);
    setState(STENCIL_REF_BACK, ref);
    setState(STENCIL_MASK_BACK, mask);
    setState(STENCIL_FAIL_OP_BACK, failOp);
    setState(STENCIL_ZFAIL_OP_BACK, zFailOp);
    setState(STENCIL_ZPASS_OP_BACK, zPassOp);
    setState(STENCIL_WRITE_MASK_BACK, writeMask);
}

void Pass::setState(int index, int32_t value) {
    if (!validState(index)) {
        return;
    }
    _states[index] = value;
    // The bit marks the state as this pass's own; getState stops at the first pass with it set.
    _ownStates |= 1u << index;
}

void Pass::clearState(int index) {
    if (validState(index)) {
        // The stored value stays but is no longer read, so the state falls back to the parent or
        // default.
        _ownStates &= ~(1u << index);
    }
}

bool Pass::hasOwnState(int index) const { return validState(index) && (_ownStates & (1u << index)) != 0; }

int32_t Pass::getState(int index) const {
    if (!validState(index)) {
        return -1;
    }
    // Example: a child setting only DEPTH_TEST under a parent setting BLEND answers BLEND with the
    // parent's value and cull mode with GL_BACK.
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        if ((pass->_ownStates & (1u << index)) != 0) {
            return pass->_states[index];
        }
    }
    return kDefaultStates[index];
}

void Pass::getStates(int32_t (&out)[STATE_COUNT]) const {
    constexpr uint32_t kAll = (1u << STATE_COUNT) - 1;
    uint32_t unresolved = kAll;
    for (const Pass* pass = this; pass != nullptr && unresolved != 0; pass = pass->_parent) {
        // Only still unresolved states are taken, so the nearest pass wins; the walk stops once
        // all are found.
        uint32_t own = pass->_ownStates & unresolved;
        unresolved &= ~own;
        while (own != 0) {
            // Lowest set bit first, then cleared: own 0b1010 yields index 1, then 3.
            const int index = __builtin_ctz(own);
            out[index] = pass->_states[index];
            own &= own - 1;
        }
    }
    while (unresolved != 0) {
        const int index = __builtin_ctz(unresolved);
        out[index] = kDefaultStates[index];
        unresolved &= unresolved - 1;
    }
}

int32_t Pass::getDefaultState(int index) { return validState(index) ? kDefaultStates[index] : -1; }

const std::string& Pass::getStage() const {
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        if (!pass->_stage.empty()) {
            return pass->_stage;
        }
    }
    return _stage;
}

// Properties are keyed by the hash of their name.
const Pass::Parameter* Pass::getProperty(const std::string& name) const { return getProperty(hashOf(name)); }

const Pass::Parameter* Pass::getProperty(size_t nameHash) const {
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        auto it = pass->_properties.find(nameHash);
        if (it != pass->_properties.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

const Value* Pass::getDefine(const std::string& name) const {
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        auto it = pass->_defines.find(name);
        if (it != pass->_defines.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

void Pass::setProperty(const std::string& name, const Parameter& parameter) {
    // A new entry can hide one inherited from a parent, so only insertion counts as a property
    // change; an existing entry is overwritten in place.
    auto inserted = _properties.emplace(hashOf(name), parameter);
    if (inserted.second) {
        propertiesChanged();
    } else {
        inserted.first->second = parameter;
    }
}

const std::vector<const Pass::Parameter*>& Pass::getUniformProperties(const Program& program) const {
    // Rebuilt when properties changed, the program differs, or its uniform count differs; each
    // entry is the property resolved for that uniform, null when no pass in the chain has one.
    if (_uniformEpoch != _propertyEpoch || _uniformProgramId != program.getID() ||
        _uniformProperties.size() != program.getUniforms().size()) {
        _uniformProperties.clear();
        for (const Program::Uniform& uniform : program.getUniforms()) {
            _uniformProperties.push_back(getProperty(uniform.hash));
        }
        _uniformEpoch = _propertyEpoch;
        _uniformProgramId = program.getID();
    }
    return _uniformProperties;
}

void Pass::setProperty(const std::string& name, void* value) {
    const size_t hash = hashOf(name);
    auto it = _properties.find(hash);
    if (it == _properties.end()) {
        // A name neither this pass nor any parent has is ignored; an inherited one is first copied
        // here with its type, so the value lands on this pass only.
        const Parameter* inherited = _parent != nullptr ? _parent->getProperty(hash) : nullptr;
        if (inherited == nullptr) {
            return;
        }
        it = _properties.emplace(hash, *inherited).first;
        propertiesChanged();
    }
    Parameter& parameter = it->second;
    parameter.setValue(value);
    if (parameter.getType() != Parameter::Type::TEXTURE_2D) {
        return;
    }
    Texture* texture = parameter.getTexture();
    if (texture == nullptr) {
        return;
    }
    // Name "mainTexture" gives "KL_USE_ALPHA_ATLAS_mainTexture": set true for an alpha-atlas
    // texture, set false only when some pass in the chain already defines it, so plain textures
    // add no define.
    const std::string defineName = "KL_USE_ALPHA_ATLAS_" + name;
    if (texture->isAlphaAtlas() || getDefine(defineName) != nullptr) {
        define(defineName, Value(texture->isAlphaAtlas()));
    }
}

void Pass::define(const std::string& name, const Value& value) {
    auto it = _defines.find(name);
    if (it != _defines.end()) {
        // An equal value leaves the hash untouched; any change rehashes the whole map.
        if (it->second == value) {
            return;
        }
        it->second = value;
    } else {
        _defines.emplace(name, value);
    }
    _definesHash = hashDefines(_defines);
}

void Pass::extractDefines(size_t& hash, std::vector<const DefineMap*>& defines) const {
    // Recursing first puts the root's map first in the list and folds the hashes from root to this
    // pass.
    if (_parent != nullptr) {
        _parent->extractDefines(hash, defines);
    }
    uint64_t seed = hash;
    hashCombine(seed, _definesHash);
    hash = static_cast<size_t>(seed);
    defines.push_back(&_defines);
}

void Pass::copy(const Pass& other) {
    _programName = other._programName;
    _hashName = other._hashName;
    setParent(other._parent);
    _stage = other._stage;
    // Self-copy skips the map assignments but still records a property change and reassigns the
    // rest.
    if (&other != this) {
        _properties = other._properties;
        _defines = other._defines;
    }
    propertiesChanged();
    _definesHash = other._definesHash;
    // States and the own-state mask are copied together, so the copy overrides exactly what the
    // source did.
    for (int i = 0; i < STATE_COUNT; ++i) {
        _states[i] = other._states[i];
    }
    _ownStates = other._ownStates;
}

size_t Pass::hashDefines(const DefineMap& defines) {
    // "name=value;" per define, the value as the program's source will show
    // it; integers also as their own text, which numeric names are replaced
    // by. The separators keep {A=11} and {A1=1} apart.
    std::string text;
    // Example: boolean true under A gives "A=1;", while an integer 5 under B gives "B=5:" followed
    // by its asString text and ";".
    for (const auto& define : defines) {
        const Value& value = define.second;
        text += define.first;
        text += '=';
        text += std::to_string(value.getType() == Value::Type::BOOLEAN ? (value.asBool() ? 1u : 0u)
                                                                       : value.asUnsignedInt());
        if (value.getType() == Value::Type::INTEGER || value.getType() == Value::Type::UNSIGNED) {
            text += ':';
            text += value.asString();
        }
        text += ';';
    }
    uint64_t seed = 0;
    hashCombine(seed, hashOf(text));
    return static_cast<size_t>(seed);
}

} // namespace renderer
} // namespace keel
