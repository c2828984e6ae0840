// Exposes the native asset manifest class to scripts as the class "Manifest". The script
// constructor makes a native Manifest from zero, one or two string arguments and attaches it to
// the new script object. The finalizer later reads that pointer back and drops the reference the
// constructor took. Each method binding is generated from the member of the same name, and
// registration defines them all under those names. Registration then installs the class, which
// fills the two globals below; they stay null if the class cannot be created.
#define JSB_SOURCE_FILE JSB_EXTENSION_AUTO_SOURCE

#include <new>
#include <string>

#include "extensions/assets-manager/Manifest.h"
#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

// The class and prototype from the last registration. Registration resets both to null first and
// sets them again only through jsb_install_class.
se::Object* jsb_keel_extension_Manifest_proto = nullptr;
se::Class* jsb_keel_extension_Manifest_class = nullptr;

namespace {

using keel::extension::Manifest;

SE_BIND_METHOD(js_extension_Manifest_getManifestRoot, Manifest, getManifestRoot)
SE_BIND_METHOD(js_extension_Manifest_setUpdating, Manifest, setUpdating)
SE_BIND_METHOD(js_extension_Manifest_getManifestFileUrl, Manifest, getManifestFileUrl)
SE_BIND_METHOD(js_extension_Manifest_isVersionLoaded, Manifest, isVersionLoaded)
SE_BIND_METHOD(js_extension_Manifest_parseFile, Manifest, parseFile)
SE_BIND_METHOD(js_extension_Manifest_isLoaded, Manifest, isLoaded)
SE_BIND_METHOD(js_extension_Manifest_getPackageUrl, Manifest, getPackageUrl)
SE_BIND_METHOD(js_extension_Manifest_isUpdating, Manifest, isUpdating)
SE_BIND_METHOD(js_extension_Manifest_getVersion, Manifest, getVersion)
SE_BIND_METHOD(js_extension_Manifest_parseJSONString, Manifest, parseJSONString)
SE_BIND_METHOD(js_extension_Manifest_getVersionFileUrl, Manifest, getVersionFileUrl)
SE_BIND_METHOD(js_extension_Manifest_getSearchPaths, Manifest, getSearchPaths)

// The script object holds the one reference.
bool js_extension_Manifest_finalize(se::State& s) {
    // Drops the reference that the constructor's `new` created, so the native object's lifetime
    // follows the script object.
    static_cast<Manifest*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_Manifest_finalize)

// No argument, a manifest URL, or JSON content and its root.
bool js_extension_Manifest_constructor(se::State& s) {
    // Records the function name, source and line, and reports the wrong-argument-count case with
    // them.
    const jsb::BindingSite site{"js_extension_Manifest_constructor", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    std::string first;
    std::string second;
    Manifest* manifest = nullptr;
    if (args.empty()) {
        // With no argument, the one-string constructor gets an empty string.
        manifest = new (std::nothrow) Manifest(std::string());
    } else if (args.size() == 1) {
        seval_to_std_string(args[0], &first);
        manifest = new (std::nothrow) Manifest(first);
    } else if (args.size() == 2) {
        seval_to_std_string(args[0], &first);
        seval_to_std_string(args[1], &second);
        // The two-string constructor receives the first and second arguments in call order.
        manifest = new (std::nothrow) Manifest(first, second);
    } else {
        // Three or more arguments are reported with their count only, and no object is made.
        jsb::detail::reportArgumentCountOnly(site, args.size());
        return false;
    }
    // A nothrow `new` gives null when allocation fails. Construction then fails, and no private
    // data is set.
    if (manifest == nullptr) {
        return false;
    }
    // This pointer is what nativeThisObject hands back to the method bindings and to the
    // finalizer.
    s.thisObject()->setPrivateData(manifest);
    return true;
}
SE_BIND_CTOR_AT(js_extension_Manifest_constructor, jsb_keel_extension_Manifest_class, js_extension_Manifest_finalize,
                JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_extension_Manifest(se::Object* obj) {
    // The class has no parent, and its constructor is js_extension_Manifest_constructor.
    se::Class* cls = se::Class::create("Manifest", obj, nullptr, _SE(js_extension_Manifest_constructor));
    // The globals are cleared before the null check. A failed create then leaves them null instead
    // of pointing at the class of an earlier registration.
    jsb_keel_extension_Manifest_proto = nullptr;
    jsb_keel_extension_Manifest_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineFunction("getManifestRoot", _SE(js_extension_Manifest_getManifestRoot));
    cls->defineFunction("setUpdating", _SE(js_extension_Manifest_setUpdating));
    cls->defineFunction("getManifestFileUrl", _SE(js_extension_Manifest_getManifestFileUrl));
    cls->defineFunction("isVersionLoaded", _SE(js_extension_Manifest_isVersionLoaded));
    cls->defineFunction("parseFile", _SE(js_extension_Manifest_parseFile));
    cls->defineFunction("isLoaded", _SE(js_extension_Manifest_isLoaded));
    cls->defineFunction("getPackageUrl", _SE(js_extension_Manifest_getPackageUrl));
    cls->defineFunction("isUpdating", _SE(js_extension_Manifest_isUpdating));
    cls->defineFunction("getVersion", _SE(js_extension_Manifest_getVersion));
    cls->defineFunction("parseJSONString", _SE(js_extension_Manifest_parseJSONString));
    cls->defineFunction("getVersionFileUrl", _SE(js_extension_Manifest_getVersionFileUrl));
    cls->defineFunction("getSearchPaths", _SE(js_extension_Manifest_getSearchPaths));
    cls->defineFinalizeFunction(_SE(js_extension_Manifest_finalize));
    // Fills both globals. The constructor binding was given the class global, and it is only set
    // from here.
    jsb_install_class<Manifest>(cls, &jsb_keel_extension_Manifest_class, &jsb_keel_extension_Manifest_proto);
    return true;
}
