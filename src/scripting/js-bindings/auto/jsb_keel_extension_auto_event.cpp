// Binds the hot-update event EventAssetsManagerEx to scripts as "EventAssetsManager". Each getter
// is a one-line forwarder to the native member of the same name. The script constructor converts
// its first three arguments and builds an event bound to the new script object. The finalizer
// releases that object's one reference. Registration follows the manager's pattern: the globals
// are cleared first, then the methods and finalizer are defined, then the class is installed.
#define JSB_SOURCE_FILE JSB_EXTENSION_AUTO_SOURCE

#include <new>
#include <string>

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

se::Object* jsb_keel_extension_EventAssetsManagerEx_proto = nullptr;
se::Class* jsb_keel_extension_EventAssetsManagerEx_class = nullptr;

namespace {

using keel::extension::AssetsManagerEx;
using keel::extension::EventAssetsManagerEx;

// Null once the manager is gone.
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getAssetsManagerEx, EventAssetsManagerEx, getAssetsManagerEx)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getDownloadedFiles, EventAssetsManagerEx, getDownloadedFiles)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getTotalFiles, EventAssetsManagerEx, getTotalFiles)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getAssetId, EventAssetsManagerEx, getAssetId)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getTotalBytes, EventAssetsManagerEx, getTotalBytes)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getCURLECode, EventAssetsManagerEx, getCURLECode)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getMessage, EventAssetsManagerEx, getMessage)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getCURLMCode, EventAssetsManagerEx, getCURLMCode)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getDownloadedBytes, EventAssetsManagerEx, getDownloadedBytes)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getPercentByFile, EventAssetsManagerEx, getPercentByFile)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getEventCode, EventAssetsManagerEx, getEventCode)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getPercent, EventAssetsManagerEx, getPercent)
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_isResuming, EventAssetsManagerEx, isResuming)

bool js_extension_EventAssetsManagerEx_finalize(se::State& s) {
    // Releases the reference the constructor left with the script object, as with the manager.
    static_cast<EventAssetsManagerEx*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_EventAssetsManagerEx_finalize)

// An event name, a manager (or null) and a code; arguments after them are
// not read.
bool js_extension_EventAssetsManagerEx_constructor(se::State& s) {
    const jsb::BindingSite site{"js_extension_EventAssetsManagerEx_constructor", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    // Fewer than three arguments is reported without an expected count, since any count from three
    // up passes.
    if (args.size() < 3) {
        jsb::detail::reportArgumentCountOnly(site, args.size());
        return false;
    }
    std::string eventName;
    AssetsManagerEx* manager = nullptr;
    int32_t eventCode = 0;
    // ok gathers all three results. Because &= does not short-circuit, the code conversion still
    // runs after a bad name, and one report covers any failure.
    bool ok = seval_to_std_string(args[0], &eventName);
    ok &= seval_to_native_ptr(args[1], &manager);
    ok &= seval_to_int32(args[2], &eventCode);
    if (!ok) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    // Ownership passes to the script object at the binding below.
    auto* event = new (std::nothrow) EventAssetsManagerEx(eventName, manager, eventCode);
    // Null from a failed nothrow allocation fails the construction with nothing bound.
    if (event == nullptr) {
        return false;
    }
    s.thisObject()->setPrivateData(event);
    return true;
}
SE_BIND_CTOR_AT(js_extension_EventAssetsManagerEx_constructor, jsb_keel_extension_EventAssetsManagerEx_class,
                js_extension_EventAssetsManagerEx_finalize, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_extension_EventAssetsManagerEx(se::Object* obj) {
    se::Class* cls =
        se::Class::create("EventAssetsManager", obj, nullptr, _SE(js_extension_EventAssetsManagerEx_constructor));
    // Both globals are cleared before the null check, so a failed creation leaves both null.
    jsb_keel_extension_EventAssetsManagerEx_proto = nullptr;
    jsb_keel_extension_EventAssetsManagerEx_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineFunction("getAssetsManagerEx", _SE(js_extension_EventAssetsManagerEx_getAssetsManagerEx));
    cls->defineFunction("getDownloadedFiles", _SE(js_extension_EventAssetsManagerEx_getDownloadedFiles));
    cls->defineFunction("getTotalFiles", _SE(js_extension_EventAssetsManagerEx_getTotalFiles));
    cls->defineFunction("getAssetId", _SE(js_extension_EventAssetsManagerEx_getAssetId));
    cls->defineFunction("getTotalBytes", _SE(js_extension_EventAssetsManagerEx_getTotalBytes));
    cls->defineFunction("getCURLECode", _SE(js_extension_EventAssetsManagerEx_getCURLECode));
    cls->defineFunction("getMessage", _SE(js_extension_EventAssetsManagerEx_getMessage));
    cls->defineFunction("getCURLMCode", _SE(js_extension_EventAssetsManagerEx_getCURLMCode));
    cls->defineFunction("getDownloadedBytes", _SE(js_extension_EventAssetsManagerEx_getDownloadedBytes));
    cls->defineFunction("getPercentByFile", _SE(js_extension_EventAssetsManagerEx_getPercentByFile));
    cls->defineFunction("getEventCode", _SE(js_extension_EventAssetsManagerEx_getEventCode));
    cls->defineFunction("getPercent", _SE(js_extension_EventAssetsManagerEx_getPercent));
    cls->defineFunction("isResuming", _SE(js_extension_EventAssetsManagerEx_isResuming));
    // The finalizer is defined on the class as well as passed to the constructor binding.
    cls->defineFinalizeFunction(_SE(js_extension_EventAssetsManagerEx_finalize));
    // Installing fills both globals from this class.
    jsb_install_class<EventAssetsManagerEx>(cls, &jsb_keel_extension_EventAssetsManagerEx_class,
                                            &jsb_keel_extension_EventAssetsManagerEx_proto);
    return true;
}
