// Exposes keel::network::Downloader to scripts as "Downloader". The constructor builds a native
// downloader from optional hints, records it in the map of pointers created by constructors, and
// attaches it to its script object. The finalizer deletes only pointers found in that map.
// setOnTaskProgress hands its work to the shared downloader callback helper, and registration
// installs the class and its prototype into the two globals declared here.
#define JSB_SOURCE_FILE JSB_NETWORK_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_network_auto_downloader.hpp"

#include <new>

#include "network/Downloader.h"
#include "scripting/js-bindings/auto/jsb_network_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions_network.h"
#include "scripting/js-bindings/manual/jsb_downloader_callbacks.h"

// Written by jsb_install_class during registration, and reset to null at the start of every
// registration.
se::Object* jsb_keel_network_Downloader_proto = nullptr;
se::Class* jsb_keel_network_Downloader_class = nullptr;

namespace {

using keel::network::Downloader;

bool js_network_Downloader_setOnTaskProgress(se::State& s) {
    // The binding site carries the function name, source and line into any message the helper
    // reports.
    const jsb::BindingSite site{"js_network_Downloader_setOnTaskProgress", JSB_SOURCE_FILE, __LINE__};
    // All the work, argument checks included, is done by jsb_downloader_set_callback_from for the
    // TaskProgress slot, and its result becomes this function's result.
    return jsb_downloader_set_callback_from(s, site, DownloaderScriptCallback::TaskProgress);
}
SE_BIND_FUNC_AT(js_network_Downloader_setOnTaskProgress, JSB_SOURCE_FILE, __LINE__)

bool js_network_Downloader_finalize(se::State& s) {
    // The map holds only downloaders that this binding's constructor created. A native object not
    // found there is left untouched. The entry is erased before the delete so the map never holds
    // a freed pointer.
    auto found = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (found != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(found);
        auto* downloader = static_cast<Downloader*>(s.nativeThisObject());
        delete downloader; // its transfers stop; nothing is reported afterwards
        jsb_downloader_detach(downloader);
    }
    // Returns true whether or not a downloader was found.
    return true;
}
SE_BIND_FINALIZE_FUNC(js_network_Downloader_finalize)

bool js_network_Downloader_constructor(se::State& s) {
    const jsb::BindingSite site{"js_network_Downloader_constructor", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    keel::network::DownloaderHints hints;
    // Accepts zero arguments, which keep the default hints, or one argument that converts to
    // DownloaderHints. Two arguments, or a single argument that fails to convert, report the
    // argument count and fail the construction.
    if (args.size() > 1 || (args.size() == 1 && !seval_to_DownloaderHints(args[0], &hints))) {
        jsb::detail::reportArgumentCountOnly(site, args.size());
        return false;
    }
    // Because the allocation uses nothrow new, a failed allocation yields null, and construction
    // fails without a report instead of throwing.
    auto* downloader = new (std::nothrow) Downloader(hints);
    if (downloader == nullptr) {
        return false;
    }
    // The finalizer finds the downloader through this private data and then checks it against the
    // map entry added next.
    s.thisObject()->setPrivateData(downloader);
    se::NonRefNativePtrCreatedByCtorMap::emplace(downloader);
    jsb_downloader_attach(downloader, s.thisObject());
    return true;
}
SE_BIND_CTOR(js_network_Downloader_constructor, jsb_keel_network_Downloader_class, js_network_Downloader_finalize)

} // namespace

bool js_register_network_Downloader(se::Object* obj) {
    // The class is created with no parent.
    se::Class* cls = se::Class::create("Downloader", obj, nullptr, _SE(js_network_Downloader_constructor));
    // Both globals are cleared before the null check, so a failed create leaves them null instead
    // of pointing at an earlier registration's class.
    jsb_keel_network_Downloader_proto = nullptr;
    jsb_keel_network_Downloader_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineFunction("setOnTaskProgress", _SE(js_network_Downloader_setOnTaskProgress));
    cls->defineFinalizeFunction(_SE(js_network_Downloader_finalize));
    // Writes the two globals and completes the class, after its one method and its finalizer have
    // been defined.
    jsb_install_class<Downloader>(cls, &jsb_keel_network_Downloader_class, &jsb_keel_network_Downloader_proto);
    return true;
}
