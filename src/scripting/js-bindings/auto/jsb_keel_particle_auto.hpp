#pragma once

// The generated particle module: the class "ParticleSimulator" (a scriptable
// keel::ParticleSimulator) on the "middleware" namespace object. Its
// messages name the module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

#define JSB_KEEL_PARTICLE_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_particle_auto"

// The class and prototype of the last registration; null after a cleanup.
extern se::Object* jsb_keel_ParticleSimulator_proto;
extern se::Class* jsb_keel_ParticleSimulator_class;

bool js_register_keel_particle_ParticleSimulator(se::Object* obj);

// The module's registration callback: finds or makes "middleware" and
// registers "ParticleSimulator" on it.
bool register_all_keel_particle(se::Object* obj);
