// Adds the hand-written Downloader methods for scripts. createDownloadFileTask checks the native
// object and takes two or three string arguments, then asks the native Downloader for a task. A
// task that was created is announced through jsb_downloader_task_started and then converted into
// the script result. The two callback setters pass their own name and line to a shared helper, so
// its failure messages name the wrapper. register_all_network_manual attaches all three functions
// to the generated Downloader prototype, and does so only when that prototype exists.
#define JSB_SOURCE_FILE "scripting/js-bindings/manual/jsb_network_manual"

#include "scripting/js-bindings/manual/jsb_network_manual.hpp"

#include <memory>
#include <string>

#include "network/Downloader.h"
#include "scripting/js-bindings/auto/jsb_network_auto_downloader.hpp"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions_network.h"
#include "scripting/js-bindings/manual/jsb_downloader_callbacks.h"

namespace {

using keel::network::DownloadTask;
using keel::network::Downloader;

// The wrapper's name in its failure lines; its messages name it without "keel".
bool js_keel_network_Downloader_createDownloadFileTask(se::State& s) {
    // The site's line is this line, and the count report uses it.
    const jsb::BindingSite site{"js_keel_network_Downloader_createDownloadFileTask", JSB_SOURCE_FILE, __LINE__};
    auto* downloader = static_cast<Downloader*>(s.nativeThisObject());
    if (downloader == nullptr) {
        se::internal::reportPrecondition(site.file, site.line, site.name, "%s",
                                         "js_network_Downloader_createDownloadFileTask : Invalid Native Object");
        return false;
    }
    const se::ValueArray& args = s.args();
    // The identifier is optional and stays empty when left out; the count report gives 3 as the
    // expected count.
    if (args.size() != 2 && args.size() != 3) {
        jsb::detail::reportArgumentCount(site, args.size(), 3);
        return false;
    }
    std::string url;
    std::string storagePath;
    std::string identifier;
    seval_to_std_string(args[0], &url);
    seval_to_std_string(args[1], &storagePath);
    if (args.size() == 3) {
        seval_to_std_string(args[2], &identifier);
    }
    // A refused task was reported through the error callback already and
    // holds nothing: the result is null.
    const std::shared_ptr<const DownloadTask> task = downloader->createDownloadFileTask(url, storagePath, identifier);
    if (task == nullptr) {
        s.rval().setNull();
        return true;
    }
    // Only a task that was created reaches the started notification, and the notification runs
    // before the task becomes the script result.
    jsb_downloader_task_started(downloader, *task);
    DownloadTask_to_seval(*task, &s.rval());
    return true;
}
SE_BIND_FUNC_AT(js_keel_network_Downloader_createDownloadFileTask, JSB_SOURCE_FILE, __LINE__)

bool setCallback(se::State& s, const char* wrapperName, int line, DownloaderScriptCallback which) {
    // The site is built from the wrapper's name and line, not this helper's, so messages point at
    // the wrapper; `which` picks the script callback slot to set.
    return jsb_downloader_set_callback_from(s, {wrapperName, JSB_SOURCE_FILE, line}, which);
}

bool js_network_Downloader_setOnTaskError(se::State& s) {
    return setCallback(s, "js_network_Downloader_setOnTaskError", __LINE__, DownloaderScriptCallback::TaskError);
}
SE_BIND_FUNC_AT(js_network_Downloader_setOnTaskError, JSB_SOURCE_FILE, __LINE__)

bool js_network_Downloader_setOnFileTaskSuccess(se::State& s) {
    return setCallback(s, "js_network_Downloader_setOnFileTaskSuccess", __LINE__,
                       DownloaderScriptCallback::FileTaskSuccess);
}
SE_BIND_FUNC_AT(js_network_Downloader_setOnFileTaskSuccess, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool register_all_network_manual(se::Object* /*obj*/) {
    // The generated network module sets this prototype and registers before this module in
    // kModules; it is null when that class is absent.
    se::Object* proto = jsb_keel_network_Downloader_proto;
    if (proto == nullptr) {
        return true; // no class to extend
    }
    // Defined on the prototype, so every Downloader instance gets these methods.
    proto->defineFunction("createDownloadFileTask", _SE(js_keel_network_Downloader_createDownloadFileTask));
    proto->defineFunction("setOnTaskError", _SE(js_network_Downloader_setOnTaskError));
    proto->defineFunction("setOnFileTaskSuccess", _SE(js_network_Downloader_setOnFileTaskSuccess));
    return true;
}
