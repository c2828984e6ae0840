// Precompiled for the test programs that use the script engine: the test
// set plus V8 and the engine wrapper.
#pragma once

#include "tests.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"
