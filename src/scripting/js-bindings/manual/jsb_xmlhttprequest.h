#pragma once

// The global class "XMLHttpRequest" over the native XMLHttpRequest.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Registers the class on the global object `global`.
bool register_xmlhttprequest_class(se::Object* global);
