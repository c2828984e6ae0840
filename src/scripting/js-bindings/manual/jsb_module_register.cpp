/*
 * Makes the list of binding modules the script engine registers, together with the engine hooks
 * that bracket them. The fixed table kModules pairs each registration callback with its name as
 * text. jsb_register_all_modules hands the engine a before-init hook that sets up JSBClassType, a
 * before-cleanup hook that collects garbage and drains the autorelease pool twice, every table
 * callback in table order, and an after-cleanup hook that drains the pool once more and then tears
 * down JSBClassType. jsb_registered_module_names reads the same table, so the names it lists
 * always match the callbacks added, in the same order.
 */
#include "scripting/js-bindings/manual/jsb_module_register.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_audioengine_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_editor_support_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_particle_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"
#include "scripting/js-bindings/auto/jsb_network_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JavaScriptObjCBridge.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.hpp"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_keel_manual.hpp"
#include "scripting/js-bindings/manual/jsb_network_manual.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_manual.hpp"
#include "scripting/js-bindings/manual/jsb_platform.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.hpp"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

namespace {

// One table row: the callback the engine runs to register a module, and that callback's name as
// text for listing.
struct ModuleRegistration {
    const char* name;
    se::ScriptEngine::RegisterCallback callback;
};

// The fixed order: each module finds the namespace objects the earlier ones
// made, and hand-written additions extend what generated registrations made.
// Modules appear here, at their place, as they are built.
const ModuleRegistration kModules[] = {
    {"jsb_register_global_variables", jsb_register_global_variables},
    {"JSB_register_opengl", JSB_register_opengl},
    {"register_all_engine", register_all_engine},
    {"register_all_keel_manual", register_all_keel_manual},
    {"register_platform_bindings", register_platform_bindings},
    {"register_all_network", register_all_network},
    {"register_all_network_manual", register_all_network_manual},
    {"register_xmlhttprequest_class", register_xmlhttprequest_class},
    {"register_all_extension", register_all_extension},
    {"register_all_gfx", register_all_gfx},
    {"register_all_gfx_manual", register_all_gfx_manual},
    {"register_all_renderer", register_all_renderer},
    {"register_all_renderer_manual", register_all_renderer_manual},
    {"register_javascript_objc_bridge", register_javascript_objc_bridge},
    {"register_all_audioengine", register_all_audioengine},
    {"register_all_keel_editor_support", register_all_keel_editor_support},
    {"register_all_keel_spine", register_all_keel_spine},
    {"register_all_spine_manual", register_all_spine_manual},
    {"register_all_keel_particle", register_all_keel_particle},
};

// Empties only the pool that is current when a hook runs, not any outer pool.
void drainAutoreleasePool() {
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

bool jsb_register_all_modules() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // JSBClassType is set up before each engine init and destroyed in the after-cleanup hook
    // below, so it brackets every registration callback.
    engine->addBeforeInitHook([] { JSBClassType::init(); });
    // Collect and drain twice: the second pass takes what the first pass's
    // finalizers and releases let go.
    engine->addBeforeCleanupHook([engine] {
        engine->garbageCollect();
        drainAutoreleasePool();
        engine->garbageCollect();
        drainAutoreleasePool();
    });
    // Added in kModules order, which is the order the table's comment depends on.
    for (const ModuleRegistration& module : kModules) {
        engine->addRegisterCallback(module.callback);
    }
    // The pool is drained before the class registry goes, the reverse of the setup order in the
    // before-init hook.
    engine->addAfterCleanupHook([] {
        drainAutoreleasePool();
        JSBClassType::destroy();
    });
    return true;
}

// Built fresh on each call; the pointers are the table's string literals, valid for the whole
// program.
std::vector<const char*> jsb_registered_module_names() {
    std::vector<const char*> names;
    for (const ModuleRegistration& module : kModules) {
        names.push_back(module.name);
    }
    return names;
}
