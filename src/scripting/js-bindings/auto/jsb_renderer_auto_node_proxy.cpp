// Binds the native NodeProxy to scripts as "NodeProxy", with eleven methods each forwarded by name
// to the member of the same name. The constructor converts exactly four arguments, two size_t
// values and two strings, and passes them to the native constructor. The finalizer is the release
// kind, so the script object holds a reference rather than deleting the node. Registration gives
// the class no parent prototype and defines the same eleven wrappers that are created here.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "NodeProxy": the native side of one scene node.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include <string>

#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/AssemblerBase.h"

using keel::renderer::NodeProxy;

namespace {

// Each wrapper is named js_renderer_NodeProxy_<method>. The registration below must use the same
// suffix under the same script name for the method to be reachable.
SE_BIND_METHOD(js_renderer_NodeProxy_disableVisit, NodeProxy, disableVisit)
SE_BIND_METHOD(js_renderer_NodeProxy_switchTraverseToRender, NodeProxy, switchTraverseToRender)
SE_BIND_METHOD(js_renderer_NodeProxy_notifyUpdateParent, NodeProxy, notifyUpdateParent)
SE_BIND_METHOD(js_renderer_NodeProxy_destroyImmediately, NodeProxy, destroyImmediately)
SE_BIND_METHOD(js_renderer_NodeProxy_isValid, NodeProxy, isValid)
SE_BIND_METHOD(js_renderer_NodeProxy_enableVisit, NodeProxy, enableVisit)
SE_BIND_METHOD(js_renderer_NodeProxy_getLocalMatrix, NodeProxy, getLocalMatrix)
SE_BIND_METHOD(js_renderer_NodeProxy_setName, NodeProxy, setName)
SE_BIND_METHOD(js_renderer_NodeProxy_clearAssembler, NodeProxy, clearAssembler)
SE_BIND_METHOD(js_renderer_NodeProxy_switchTraverseToVisit, NodeProxy, switchTraverseToVisit)
SE_BIND_METHOD(js_renderer_NodeProxy_setAssembler, NodeProxy, setAssembler)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_NodeProxy_finalize, NodeProxy)
// (unit id, slot index, id, name): exactly four, all converted.
JSB_RENDERER_CONSTRUCTOR_WITH(js_renderer_NodeProxy_constructor, jsb_keel_renderer_NodeProxy_class,
                              js_keel_renderer_NodeProxy_finalize, NodeProxy, size_t, size_t, std::string,
                              std::string)

} // namespace

// nullptr means NodeProxy extends no other bound class. The class and prototype globals are filled
// through the pointers passed here.
bool js_register_renderer_NodeProxy(se::Object* ns) {
    return jsb_register_class<NodeProxy>(
        "NodeProxy", ns, nullptr, _SE(js_renderer_NodeProxy_constructor), _SE(js_keel_renderer_NodeProxy_finalize),
        &jsb_keel_renderer_NodeProxy_class, &jsb_keel_renderer_NodeProxy_proto, [](se::Class* cls) {
            cls->defineFunction("disableVisit", _SE(js_renderer_NodeProxy_disableVisit));
            cls->defineFunction("switchTraverseToRender", _SE(js_renderer_NodeProxy_switchTraverseToRender));
            cls->defineFunction("notifyUpdateParent", _SE(js_renderer_NodeProxy_notifyUpdateParent));
            cls->defineFunction("destroyImmediately", _SE(js_renderer_NodeProxy_destroyImmediately));
            cls->defineFunction("isValid", _SE(js_renderer_NodeProxy_isValid));
            cls->defineFunction("enableVisit", _SE(js_renderer_NodeProxy_enableVisit));
            cls->defineFunction("getLocalMatrix", _SE(js_renderer_NodeProxy_getLocalMatrix));
            cls->defineFunction("setName", _SE(js_renderer_NodeProxy_setName));
            cls->defineFunction("clearAssembler", _SE(js_renderer_NodeProxy_clearAssembler));
            cls->defineFunction("switchTraverseToVisit", _SE(js_renderer_NodeProxy_switchTraverseToVisit));
            cls->defineFunction("setAssembler", _SE(js_renderer_NodeProxy_setAssembler));
        });
}
