// Binds MemPool and its subclass NodeMemPool, which register the node memory the scripts share
// with the renderer. updateCommonData uses the shared-memory wrapper, so its object arguments must
// be typed arrays. updateNodeData is written by hand because it takes a unit id followed by a
// fixed number of typed arrays. Both finalizers delete the native object.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "MemPool" and "NodeMemPool": the registry of the node memory the scripts
// share with the renderer.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/scene/MemPool.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::MemPool;
using keel::renderer::NodeMemPool;
using keel::renderer::UnitNode;

namespace {

// --- MemPool ---

SE_BIND_METHOD(js_renderer_MemPool_removeCommonData, MemPool, removeCommonData)
SE_BIND_SHARED_MEMORY_METHOD(js_renderer_MemPool_updateCommonData, MemPool, updateCommonData)
JSB_RENDERER_DELETE_FINALIZER(js_keel_renderer_MemPool_finalize, MemPool)
JSB_RENDERER_CONSTRUCTOR(js_renderer_MemPool_constructor, MemPool, jsb_keel_renderer_MemPool_class,
                         js_keel_renderer_MemPool_finalize)

// --- NodeMemPool ---

// The unit id, then the unit's typed arrays in block order.
bool updateNodeData(se::State& s, const jsb::BindingSite& site) {
    // The pointer is null when the script object has no native bound; the call then reports it and
    // fails.
    auto* pool = static_cast<NodeMemPool*>(s.nativeThisObject());
    if (pool == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    const se::ValueArray& args = s.args();
    // With a BLOCK_COUNT of 4, for example, the call wants 5 arguments. Passing the id and only
    // three arrays reports 4 given against 5 expected.
    constexpr size_t kArgCount = 1 + UnitNode::BLOCK_COUNT;
    if (args.size() != kArgCount) {
        jsb::detail::reportArgumentCount(site, args.size(), kArgCount);
        return false;
    }
    size_t unitID = 0;
    // ok accumulates across all conversions, so every argument is tried and a single error is
    // reported after the loop.
    bool ok = jsb::ArgConverter<size_t>::convert(args[0], &unitID);
    NodeMemPool::NodeArrays arrays{};
    // args[i + 1] stays inside the checked count only while NodeArrays holds BLOCK_COUNT entries.
    for (size_t i = 0; i < arrays.size(); ++i) {
        jsb::TypedArrayObject array;
        ok &= jsb::ArgConverter<jsb::TypedArrayObject>::convert(args[i + 1], &array);
        // A failed conversion leaves a null object in this slot; the ok check below keeps such a
        // slot from reaching the pool.
        arrays[i] = array;
    }
    if (!ok) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    // Reached only when the id and every array converted.
    pool->updateNodeData(unitID, arrays);
    return true;
}

SE_BIND_METHOD(js_renderer_NodeMemPool_removeNodeData, NodeMemPool, removeNodeData)
JSB_BINDING(js_renderer_NodeMemPool_updateNodeData, updateNodeData(s, site))
JSB_RENDERER_DELETE_FINALIZER(js_keel_renderer_NodeMemPool_finalize, NodeMemPool)
JSB_RENDERER_CONSTRUCTOR(js_renderer_NodeMemPool_constructor, NodeMemPool, jsb_keel_renderer_NodeMemPool_class,
                         js_keel_renderer_NodeMemPool_finalize)

} // namespace

bool js_register_renderer_MemPool(se::Object* ns) {
    return jsb_register_class<MemPool>(
        "MemPool", ns, nullptr, _SE(js_renderer_MemPool_constructor), _SE(js_keel_renderer_MemPool_finalize),
        &jsb_keel_renderer_MemPool_class, &jsb_keel_renderer_MemPool_proto, [](se::Class* cls) {
            cls->defineFunction("removeCommonData", _SE(js_renderer_MemPool_removeCommonData));
            cls->defineFunction("updateCommonData", _SE(js_renderer_MemPool_updateCommonData));
        });
}

// MemPool's prototype is read here as the parent, so MemPool should be registered first, while
// that global is already set.
bool js_register_renderer_NodeMemPool(se::Object* ns) {
    return jsb_register_class<NodeMemPool>(
        "NodeMemPool", ns, jsb_keel_renderer_MemPool_proto, _SE(js_renderer_NodeMemPool_constructor),
        _SE(js_keel_renderer_NodeMemPool_finalize), &jsb_keel_renderer_NodeMemPool_class,
        &jsb_keel_renderer_NodeMemPool_proto, [](se::Class* cls) {
            cls->defineFunction("removeNodeData", _SE(js_renderer_NodeMemPool_removeNodeData));
            cls->defineFunction("updateNodeData", _SE(js_renderer_NodeMemPool_updateNodeData));
        });
}
