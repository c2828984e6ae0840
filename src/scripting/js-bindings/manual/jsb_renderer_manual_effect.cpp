// Effect methods that take a whole effect asset or a typed property value,
// and the effect's identity for the scripts.

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "base/RefVector.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Technique.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual_internal.hpp"

using keel::renderer::Effect;
using keel::renderer::EffectBase;
using keel::renderer::Technique;

namespace {

// Ids are exact in a double: 53 bits.
constexpr uint64_t kIdMask = (uint64_t{1} << 53) - 1;

struct IdKeys {
    std::array<uint64_t, 3> xors;
    std::array<uint64_t, 3> odds;
};

IdKeys makeIdKeys() {
    std::random_device device;
    std::mt19937_64 random((uint64_t{device()} << 32) ^ device());
    IdKeys keys{};
    for (size_t i = 0; i < keys.xors.size(); ++i) {
        keys.xors[i] = random() & kIdMask;
        keys.odds[i] = (random() & kIdMask) | 1;
    }
    return keys;
}

// An effect's id for the scripts: a keyed permutation of its address over
// 53 bits (every step is invertible there), so one effect always has the
// same id and two live effects never share one, while the heap address
// itself stays hidden.
double effectId(const Effect* effect) {
    static const IdKeys keys = makeIdKeys();
    uint64_t x = reinterpret_cast<uintptr_t>(effect) & kIdMask;
    for (size_t i = 0; i < keys.xors.size(); ++i) {
        x = ((x ^ keys.xors[i]) * keys.odds[i]) & kIdMask;
        x ^= x >> 26;
    }
    return static_cast<double>(x);
}

bool js_renderer_Effect_self(se::State& s) {
    auto* effect = static_cast<Effect*>(jsb_renderer_manual_receiver(s, "js_renderer_Effect_self", 147));
    if (effect == nullptr) {
        return false;
    }
    s.rval().setNumber(effectId(effect));
    return true;
}

// Like the other wrappers, init needs its effect and exactly one asset.
bool js_renderer_Effect_init(se::State& s) {
    const char* function = "js_renderer_Effect_init";
    auto* effect = static_cast<Effect*>(jsb_renderer_manual_receiver(s, function, 381));
    if (effect == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 1, 392)) {
        return false;
    }
    // The list's references go with it; the effect keeps its own.
    keel::RefVector<Technique> techniques;
    if (!seval_to_EffectAsset(s.args()[0], &techniques)) {
        jsb_renderer_manual_fail(390, function, "js_renderer_Effect_init : Error processing arguments");
        return false;
    }
    effect->init(techniques);
    return true;
}

bool js_renderer_EffectBase_setProperty(se::State& s) {
    const char* function = "js_renderer_EffectBase_setProperty";
    auto* effect = static_cast<EffectBase*>(jsb_renderer_manual_receiver(s, function, 399));
    if (effect == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 4, 418)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    std::string name;
    int32_t passIndex = 0;
    bool directly = false;
    if (!seval_to_std_string(args[0], &name)) {
        jsb_renderer_manual_fail(408, function, "js_renderer_EffectBase_setProperty : Name Error");
        return false;
    }
    if (!seval_to_int32(args[2], &passIndex)) {
        jsb_renderer_manual_fail(410, function, "js_renderer_EffectBase_setProperty : passIdx Error");
        return false;
    }
    if (!seval_to_boolean(args[3], &directly)) {
        jsb_renderer_manual_fail(412, function, "js_renderer_EffectBase_setProperty : directly Error");
        return false;
    }
    if (!seval_to_Effect_setProperty(name, args[1], effect, passIndex, directly)) {
        jsb_renderer_manual_fail(414, function, "js_renderer_EffectBase_setProperty : Error processing arguments");
        return false;
    }
    return true;
}

} // namespace

JSB_RENDERER_MANUAL_BIND(js_renderer_Effect_self, 152)
JSB_RENDERER_MANUAL_BIND(js_renderer_Effect_init, 394)
JSB_RENDERER_MANUAL_BIND(js_renderer_EffectBase_setProperty, 421)
