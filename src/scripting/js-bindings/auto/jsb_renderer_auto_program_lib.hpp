#pragma once

// The program library as the scripts see it: made by its constructor (and
// deleted with its script object), or handed out by its renderer. A handed-out
// library's script object keeps the renderer, and with it the library, alive;
// before a renderer replaces its library, the old library's script object is
// unbound, so that neither it nor its address leads to a deleted library.

#include <vector>

#include "renderer/core/BaseRenderer.h"
#include "renderer/core/ProgramLib.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"

namespace jsb {

template <>
struct ArgConverter<std::vector<keel::renderer::ProgramLib::Template>> {
    static bool convert(const se::Value& v, std::vector<keel::renderer::ProgramLib::Template>* out) {
        return seval_to_std_vector_ProgramLib_Template(v, out);
    }
};

} // namespace jsb

// The renderer's library as a script object (the same one each time), or
// null when it has none.
se::Value jsb_renderer_program_lib_of(keel::renderer::BaseRenderer* renderer);
// Unbinds the script object of the renderer's current library; call it
// before anything that replaces the library.
void jsb_renderer_forget_program_lib(keel::renderer::BaseRenderer* renderer);
