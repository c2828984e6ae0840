// Binds RenderDataList to scripts as "RenderDataList". updateMesh goes through the shared-memory
// wrapper, so every object argument must be a typed array and the scripts get no result. clear is
// forwarded as is, and the release finalizer drops the script object's reference.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "RenderDataList": the meshes an assembler draws from.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/scene/assembler/RenderData.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::RenderDataList;

namespace {

// A non-typed-array object argument fails the call before updateMesh runs.
SE_BIND_SHARED_MEMORY_METHOD(js_renderer_RenderDataList_updateMesh, RenderDataList, updateMesh)
SE_BIND_METHOD(js_renderer_RenderDataList_clear, RenderDataList, clear)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_RenderDataList_finalize, RenderDataList)
JSB_RENDERER_CONSTRUCTOR(js_renderer_RenderDataList_constructor, RenderDataList,
                         jsb_keel_renderer_RenderDataList_class, js_keel_renderer_RenderDataList_finalize)

} // namespace

bool js_register_renderer_RenderDataList(se::Object* ns) {
    return jsb_register_class<RenderDataList>(
        "RenderDataList", ns, nullptr, _SE(js_renderer_RenderDataList_constructor),
        _SE(js_keel_renderer_RenderDataList_finalize), &jsb_keel_renderer_RenderDataList_class,
        &jsb_keel_renderer_RenderDataList_proto, [](se::Class* cls) {
            cls->defineFunction("updateMesh", _SE(js_renderer_RenderDataList_updateMesh));
            cls->defineFunction("clear", _SE(js_renderer_RenderDataList_clear));
        });
}
