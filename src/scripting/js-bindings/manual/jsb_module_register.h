#pragma once

// Which binding modules the scripts see and in which order they register.
// Call before every engine start: the engine forgets its callbacks and
// hooks after each start and cleanup.

#include <vector>

// Adds the class-registry hooks and the modules' registration callbacks.
// Always true.
bool jsb_register_all_modules();

// The registration callbacks jsb_register_all_modules adds, by name, in order.
std::vector<const char*> jsb_registered_module_names();
