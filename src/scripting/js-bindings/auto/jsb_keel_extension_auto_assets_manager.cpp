// Binds the hot-update manager AssetsManagerEx to scripts as "AssetsManager". Most methods are
// one-line forwarders, loadLocalManifest chooses between two native overloads, and the three
// callback setters share one template that hands the script object and the argument to a maker
// function. A manager made by the script constructor or by the static create is bound to a script
// object holding one reference, which the finalizer releases. Each such manager is also passed to
// jsb_assets_manager_keep_alive_while_busy. Registration clears both globals first, so a failed
// class creation leaves create() returning false.
#define JSB_SOURCE_FILE JSB_EXTENSION_AUTO_SOURCE

#include <new>
#include <string>

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_extension_callbacks.h"

se::Object* jsb_keel_extension_AssetsManagerEx_proto = nullptr;
se::Class* jsb_keel_extension_AssetsManagerEx_class = nullptr;

namespace {

using keel::extension::AssetsManagerEx;
using keel::extension::Manifest;

// Each cast picks one member of the overload set: this one takes a manifest object and a storage
// path, and the next takes only a string.
constexpr auto kLoadFromManifest =
    static_cast<bool (AssetsManagerEx::*)(Manifest*, const std::string&)>(&AssetsManagerEx::loadLocalManifest);
constexpr auto kLoadFromUrl =
    static_cast<bool (AssetsManagerEx::*)(const std::string&)>(&AssetsManagerEx::loadLocalManifest);

SE_BIND_METHOD(js_extension_AssetsManagerEx_getDownloadedFiles, AssetsManagerEx, getDownloadedFiles)
SE_BIND_METHOD(js_extension_AssetsManagerEx_downloadFailedAssets, AssetsManagerEx, downloadFailedAssets)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getTotalFiles, AssetsManagerEx, getTotalFiles)
SE_BIND_METHOD(js_extension_AssetsManagerEx_checkUpdate, AssetsManagerEx, checkUpdate)
SE_BIND_METHOD_OVERLOADS(js_extension_AssetsManagerEx_loadLocalManifest, kLoadFromManifest, kLoadFromUrl)
SE_BIND_METHOD(js_extension_AssetsManagerEx_setMaxConcurrentTask, AssetsManagerEx, setMaxConcurrentTask)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getLocalManifest, AssetsManagerEx, getLocalManifest)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getRemoteManifest, AssetsManagerEx, getRemoteManifest)
SE_BIND_METHOD(js_extension_AssetsManagerEx_cancelUpdate, AssetsManagerEx, cancelUpdate)
SE_BIND_METHOD(js_extension_AssetsManagerEx_isResuming, AssetsManagerEx, isResuming)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getState, AssetsManagerEx, getState)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getMaxConcurrentTask, AssetsManagerEx, getMaxConcurrentTask)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getTotalBytes, AssetsManagerEx, getTotalBytes)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getStoragePath, AssetsManagerEx, getStoragePath)
SE_BIND_METHOD(js_extension_AssetsManagerEx_update, AssetsManagerEx, update)
SE_BIND_METHOD(js_extension_AssetsManagerEx_getDownloadedBytes, AssetsManagerEx, getDownloadedBytes)
SE_BIND_METHOD(js_extension_AssetsManagerEx_prepareUpdate, AssetsManagerEx, prepareUpdate)
SE_BIND_METHOD(js_extension_AssetsManagerEx_loadRemoteManifest, AssetsManagerEx, loadRemoteManifest)

// The three callback setters: one argument, a function or anything that
// clears the callback.
template <typename Callback>
bool setCallback(se::State& s, const jsb::BindingSite& site,
                 Callback (*make)(se::Object* receiver, const se::Value& function),
                 void (AssetsManagerEx::*set)(const Callback&)) {
    // A script object with no bound manager reports an invalid native and fails before any
    // argument is read.
    auto* manager = static_cast<AssetsManagerEx*>(s.nativeThisObject());
    if (manager == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // Exactly one argument is taken; the maker decides what a non-function means.
    if (s.args().size() != 1) {
        jsb::detail::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    (manager->*set)(make(s.thisObject(), s.args()[0]));
    return true;
}

// The name is both the binding's suffix and the member it sets: setEventCallback makes
// js_extension_AssetsManagerEx_setEventCallback calling &AssetsManagerEx::setEventCallback. The
// expression uses s and site, which JSB_BINDING supplies.
#define JSB_ASSETS_MANAGER_CALLBACK_SETTER(name, make)                                                         \
    JSB_BINDING(js_extension_AssetsManagerEx_##name, setCallback(s, site, make, &AssetsManagerEx::name))

JSB_ASSETS_MANAGER_CALLBACK_SETTER(setEventCallback, jsb_assets_manager_event_callback)
JSB_ASSETS_MANAGER_CALLBACK_SETTER(setVersionCompareHandle, jsb_assets_manager_compare_handle)
JSB_ASSETS_MANAGER_CALLBACK_SETTER(setVerifyCallback, jsb_assets_manager_verify_callback)

bool js_extension_AssetsManagerEx_finalize(se::State& s) {
    // Gives back the single reference that the constructor or create left with the script object.
    static_cast<AssetsManagerEx*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_AssetsManagerEx_finalize)

// A manifest URL and a storage path, and optionally a version-compare
// function.
bool js_extension_AssetsManagerEx_constructor(se::State& s) {
    const jsb::BindingSite site{"js_extension_AssetsManagerEx_constructor", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    // Two or three arguments are allowed; any other count is reported without an expected number,
    // since more than one count is valid.
    if (args.size() != 2 && args.size() != 3) {
        jsb::detail::reportArgumentCountOnly(site, args.size());
        return false;
    }
    std::string manifestUrl;
    std::string storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    AssetsManagerEx* manager = nullptr;
    // Two arguments use the plain constructor; a third is wrapped, with this script object, as the
    // version-compare handle.
    if (args.size() == 2) {
        manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    } else {
        manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath,
                                                     jsb_assets_manager_compare_handle(s.thisObject(), args[2]));
    }
    // With nothrow, a failed allocation gives null and the construction fails with nothing bound.
    if (manager == nullptr) {
        return false;
    }
    // The manager is bound without a retain: the reference it starts with is the one the finalizer
    // releases. create below must retain because its manager is autoreleased.
    s.thisObject()->setPrivateData(manager);
    // This is called only after binding, with the manager already owned by its script object.
    jsb_assets_manager_keep_alive_while_busy(manager);
    return true;
}
SE_BIND_CTOR_AT(js_extension_AssetsManagerEx_constructor, jsb_keel_extension_AssetsManagerEx_class,
                js_extension_AssetsManagerEx_finalize, JSB_SOURCE_FILE, __LINE__)

// A new script object for each call, holding one reference of its own.
bool js_extension_AssetsManagerEx_create(se::State& s) {
    const jsb::BindingSite site{"js_extension_AssetsManagerEx_create", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    // Exactly two arguments are taken; create takes no version-compare function.
    if (args.size() != 2) {
        jsb::detail::reportArgumentCount(site, args.size(), 2);
        return false;
    }
    std::string manifestUrl;
    std::string storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    // The class is checked before the manager is made, so a missing class costs no manager.
    if (jsb_keel_extension_AssetsManagerEx_class == nullptr) {
        return false;
    }
    AssetsManagerEx* manager = AssetsManagerEx::create(manifestUrl, storagePath);
    if (manager == nullptr) {
        return false;
    }
    se::Object* object = se::Object::createObjectWithClass(jsb_keel_extension_AssetsManagerEx_class);
    if (object == nullptr) {
        return false; // the autorelease pool takes the manager
    }
    // The retain gives the script object its own reference, balanced by the finalizer's release,
    // while the autorelease pool keeps its own.
    manager->retain();
    object->setPrivateData(manager);
    s.rval().setObject(object);
    // The manager is handed on after the object is bound and returned, as in the constructor.
    jsb_assets_manager_keep_alive_while_busy(manager);
    return true;
}
SE_BIND_FUNC_AT(js_extension_AssetsManagerEx_create, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_extension_AssetsManagerEx(se::Object* obj) {
    se::Class* cls = se::Class::create("AssetsManager", obj, nullptr, _SE(js_extension_AssetsManagerEx_constructor));
    // Both globals are cleared before the null check, so a failed creation leaves both null, which
    // create() checks.
    jsb_keel_extension_AssetsManagerEx_proto = nullptr;
    jsb_keel_extension_AssetsManagerEx_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineFunction("getDownloadedFiles", _SE(js_extension_AssetsManagerEx_getDownloadedFiles));
    cls->defineFunction("setEventCallback", _SE(js_extension_AssetsManagerEx_setEventCallback));
    cls->defineFunction("downloadFailedAssets", _SE(js_extension_AssetsManagerEx_downloadFailedAssets));
    cls->defineFunction("getTotalFiles", _SE(js_extension_AssetsManagerEx_getTotalFiles));
    cls->defineFunction("checkUpdate", _SE(js_extension_AssetsManagerEx_checkUpdate));
    cls->defineFunction("loadLocalManifest", _SE(js_extension_AssetsManagerEx_loadLocalManifest));
    cls->defineFunction("setMaxConcurrentTask", _SE(js_extension_AssetsManagerEx_setMaxConcurrentTask));
    cls->defineFunction("getLocalManifest", _SE(js_extension_AssetsManagerEx_getLocalManifest));
    cls->defineFunction("getRemoteManifest", _SE(js_extension_AssetsManagerEx_getRemoteManifest));
    cls->defineFunction("cancelUpdate", _SE(js_extension_AssetsManagerEx_cancelUpdate));
    cls->defineFunction("isResuming", _SE(js_extension_AssetsManagerEx_isResuming));
    cls->defineFunction("getState", _SE(js_extension_AssetsManagerEx_getState));
    cls->defineFunction("getMaxConcurrentTask", _SE(js_extension_AssetsManagerEx_getMaxConcurrentTask));
    cls->defineFunction("setVersionCompareHandle", _SE(js_extension_AssetsManagerEx_setVersionCompareHandle));
    cls->defineFunction("getTotalBytes", _SE(js_extension_AssetsManagerEx_getTotalBytes));
    cls->defineFunction("setVerifyCallback", _SE(js_extension_AssetsManagerEx_setVerifyCallback));
    cls->defineFunction("getStoragePath", _SE(js_extension_AssetsManagerEx_getStoragePath));
    cls->defineFunction("update", _SE(js_extension_AssetsManagerEx_update));
    cls->defineFunction("getDownloadedBytes", _SE(js_extension_AssetsManagerEx_getDownloadedBytes));
    cls->defineFunction("prepareUpdate", _SE(js_extension_AssetsManagerEx_prepareUpdate));
    cls->defineFunction("loadRemoteManifest", _SE(js_extension_AssetsManagerEx_loadRemoteManifest));
    // create is static. The finalizer is set here as well as through the constructor binding.
    cls->defineStaticFunction("create", _SE(js_extension_AssetsManagerEx_create));
    cls->defineFinalizeFunction(_SE(js_extension_AssetsManagerEx_finalize));
    // Installing fills the class and prototype globals; until then both stay null.
    jsb_install_class<AssetsManagerEx>(cls, &jsb_keel_extension_AssetsManagerEx_class,
                                       &jsb_keel_extension_AssetsManagerEx_proto);
    return true;
}
