#pragma once

// The effect, program, renderer, camera, light and scene classes of the
// renderer module, on the renderer binding fixture (the whole module).

#include <string>

#include "RendererBindingTest.h"

namespace keeltest {

class EffectsBindingTest : public RendererBindingTest {
protected:
    // What a failed call prints after the file-and-line line.
    static std::string badArguments(const std::string& wrapper) { return wrapper + " : Error processing arguments"; }
    static std::string invalidNative(const std::string& wrapper) { return wrapper + " : Invalid Native Object"; }
};

} // namespace keeltest
