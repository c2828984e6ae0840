#pragma once

// Conversions of the renderer's effect records as scripts describe them:
// effect assets (techniques with passes), pass property maps, technique
// parameters, one property value set on an effect, and the program library's
// shader templates.

#include <string>
#include <vector>

#include "base/RefVector.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/core/Technique.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

// Description arrays (techniques, passes, templates) longer than this are
// refused: a sparse script array may claim billions of elements.
constexpr uint32_t kMaxEffectDescriptionArray = 65536;

// Appends one retained technique per technique object of the array. False
// (with a message) for a value that is not an array and at the first
// technique that fails; techniques appended before stay.
bool seval_to_EffectAsset(const se::Value& v, keel::RefVector<keel::renderer::Technique>* ret);
// A new autoreleased technique from an object with "_passes".
bool seval_to_EffectTechnique(const se::Value& v, keel::renderer::Technique** ret);
// Appends one retained pass per pass description of the array. Every state
// key must be there with its type: a description that lacks one is refused
// (false, with a message naming the key) instead of drawing with state 0.
bool seval_to_EffectPass(const se::Value& v, keel::RefVector<keel::renderer::Pass>* ret);
// Undefined and Null give an empty map.
bool seval_to_EffectProperty(const se::Value& v, keel::renderer::Pass::PropertyMap* ret);
bool seval_to_TechniqueParameter(const se::Value& v, keel::renderer::Technique::Parameter* ret);
// Sets the property on each selected pass (-1: every pass) that has it, as a
// value of the property's own type. With `directly` a typed array is bound,
// not copied. A pass index outside the effect's passes is refused.
bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, keel::renderer::EffectBase* effect,
                                 int32_t passIndex, bool directly);
bool seval_to_ProgramLib_Template(const se::Value& v, keel::renderer::ProgramLib::Template* ret);
// Appends the templates that convert; the others are skipped after their message.
bool seval_to_std_vector_ProgramLib_Template(const se::Value& v,
                                             std::vector<keel::renderer::ProgramLib::Template>* ret);
