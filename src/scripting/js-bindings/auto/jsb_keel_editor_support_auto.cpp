// Exposes the middleware manager to scripts and registers the module's classes. render and update
// forward to the native methods, and getInstance and generateModuleID forward to the static ones.
// destroyInstance instead goes through a local wrapper that unbinds any script object from the
// shared manager before destroying it. A script constructor makes a separate manager and records
// its pointer in NonRefNativePtrCreatedByCtorMap. The finalizer deletes a pointer only if it finds
// it there, so collecting the shared manager's script object leaves that manager alone.
#define JSB_SOURCE_FILE JSB_EDITOR_SUPPORT_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_editor_support_auto.hpp"

#include <new>

#include "editor-support/middleware/MiddlewareManager.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

se::Object* jsb_keel_middleware_MiddlewareManager_proto = nullptr;
se::Class* jsb_keel_middleware_MiddlewareManager_class = nullptr;

namespace {

using keel::middleware::MiddlewareManager;

// The process-wide manager goes; a script object bound to it is unbound
// first, so a script that kept it finds no native manager instead of freed
// memory.
void destroyInstance() {
    // The lookup gives the script object bound to the shared manager's pointer, or null when none
    // is bound to it.
    se::Object* object = se::Object::getObjectWithPtr(MiddlewareManager::getInstance());
    if (object != nullptr) {
        object->clearPrivateData();
        // Unbound, its collection ends no binding: the script side's
        // reference is given back here, as the finalizer would.
        object->decRef();
        // This second decRef gives back the reference the lookup above handed out, so both
        // references the code took or owed are returned.
        object->decRef();
    }
    // The manager is destroyed only after the unbinding, so no script object is left pointing at
    // freed memory.
    MiddlewareManager::destroyInstance();
}

SE_BIND_METHOD(js_keel_editor_support_MiddlewareManager_render, MiddlewareManager, render)
SE_BIND_METHOD(js_keel_editor_support_MiddlewareManager_update, MiddlewareManager, update)
SE_BIND_STATIC(js_keel_editor_support_MiddlewareManager_destroyInstance, destroyInstance)
SE_BIND_STATIC(js_keel_editor_support_MiddlewareManager_generateModuleID, MiddlewareManager::generateModuleID)
SE_BIND_STATIC(js_keel_editor_support_MiddlewareManager_getInstance, MiddlewareManager::getInstance)

// Deletes only a manager a script constructor made, never the process-wide one.
bool js_keel_middleware_MiddlewareManager_finalize(se::State& s) {
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        // The entry is erased before the delete, so the map never keeps a freed address that a
        // later allocation could reuse and be mistaken for.
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<MiddlewareManager*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_middleware_MiddlewareManager_finalize)

// A separate manager; the arguments are not read.
bool js_keel_editor_support_MiddlewareManager_constructor(se::State& s) {
    auto* manager = new (std::nothrow) MiddlewareManager();
    if (manager == nullptr) {
        // A failed allocation fails the construction without binding anything.
        return false;
    }
    s.thisObject()->setPrivateData(manager);
    // The pointer is recorded after binding; the finalizer's lookup of this entry is what lets it
    // delete this manager.
    se::NonRefNativePtrCreatedByCtorMap::emplace(manager);
    return true;
}
SE_BIND_CTOR_AT(js_keel_editor_support_MiddlewareManager_constructor, jsb_keel_middleware_MiddlewareManager_class,
                js_keel_middleware_MiddlewareManager_finalize, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_keel_editor_support_MiddlewareManager(se::Object* obj) {
    return jsb_register_class<MiddlewareManager>(
        "MiddlewareManager", obj, nullptr, _SE(js_keel_editor_support_MiddlewareManager_constructor),
        _SE(js_keel_middleware_MiddlewareManager_finalize), &jsb_keel_middleware_MiddlewareManager_class,
        &jsb_keel_middleware_MiddlewareManager_proto, [](se::Class* cls) {
            cls->defineFunction("render", _SE(js_keel_editor_support_MiddlewareManager_render));
            cls->defineFunction("update", _SE(js_keel_editor_support_MiddlewareManager_update));
            cls->defineStaticFunction("destroyInstance", _SE(js_keel_editor_support_MiddlewareManager_destroyInstance));
            cls->defineStaticFunction("generateModuleID",
                                      _SE(js_keel_editor_support_MiddlewareManager_generateModuleID));
            cls->defineStaticFunction("getInstance", _SE(js_keel_editor_support_MiddlewareManager_getInstance));
        });
}

bool register_all_keel_editor_support(se::Object* obj) {
    const se::Value nsValue = jsb_namespace_object(obj, "middleware");
    se::Object* ns = nsValue.toObject();
    // Registration results are not checked: the module reports success even when a class was not
    // installed.
    js_register_keel_editor_support_MiddlewareManager(ns);
    js_register_keel_editor_support_Texture2D(ns);
    return true;
}
