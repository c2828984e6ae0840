// Registers the script class "View" on a namespace object, with a constructor and a release
// finalizer produced by the shared renderer binding macros and a member-definition callback that
// adds nothing.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "View": no generated methods (the hand-written bindings add some).

#include "renderer/scene/View.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::renderer::View;

namespace {

JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_View_finalize, View)
JSB_RENDERER_CONSTRUCTOR(js_renderer_View_constructor, View, jsb_keel_renderer_View_class,
                         js_keel_renderer_View_finalize)

} // namespace

bool js_register_renderer_View(se::Object* ns) {
    return jsb_register_class<View>("View", ns, nullptr, _SE(js_renderer_View_constructor),
                                             _SE(js_keel_renderer_View_finalize), &jsb_keel_renderer_View_class,
                                             &jsb_keel_renderer_View_proto, [](se::Class*) {});
}
