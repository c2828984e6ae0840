/*
 * Routes a native downloader's progress, success and error reports to script callbacks on the
 * downloader's script object. jsb_downloader_attach stores a shared DownloaderLink in a global map
 * and captures it in the downloader's three report lambdas. The setters fill its callback slots,
 * and jsb_downloader_task_started roots the script object once per accepted task. Each task's
 * success or error report gives that root back, and no script is called once the engine run that
 * attached the link is over.
 */
#include "scripting/js-bindings/manual/jsb_downloader_callbacks.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions_network.h"

namespace {

using keel::network::DownloadTask;
using keel::network::Downloader;

struct DownloaderLink {
    se::Value owner; // the script object: held, not rooted by this value
    // Engine generation at attach time; a report arriving in a later run reaches no script.
    uint32_t generation = 0;
    // Indexed by DownloaderScriptCallback: progress, file success, error.
    se::Value callbacks[3];
    // Tasks accepted and not reported yet; each holds one root of owner.
    std::set<const DownloadTask*> outstanding;

    // Null when the engine is invalid or cleaning up, when it is a different run, or when the
    // script object no longer exists; callers then skip the script entirely.
    se::Object* reachableOwner() const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || engine->isInCleanup() || engine->getGeneration() != generation ||
            !owner.isObject() || !owner.toObject()->hasScriptObject()) {
            return nullptr;
        }
        return owner.toObject();
    }
};

std::unordered_map<Downloader*, std::shared_ptr<DownloaderLink>>& links() {
    // Allocated and never deleted, so the map is not destroyed at program exit.
    static auto* map = new std::unordered_map<Downloader*, std::shared_ptr<DownloaderLink>>();
    return *map;
}

// Returns a shared owner, so the link stays valid even if it is erased from the map meanwhile.
std::shared_ptr<DownloaderLink> linkOf(Downloader* downloader) {
    auto found = links().find(downloader);
    return found != links().end() ? found->second : nullptr;
}

// Calls the script callback, if any, with `this` the script object; a
// failing callback is ignored.
void callScript(const DownloaderLink& link, DownloaderScriptCallback which, se::Object* owner,
                const se::ValueArray& args) {
    const se::Value function = link.callbacks[static_cast<int>(which)]; // the call may replace it
    if (function.isObject() && function.toObject()->isFunction()) {
        function.toObject()->call(args, owner);
    }
}

se::Value taskValue(const DownloadTask& task) {
    se::Value value;
    DownloadTask_to_seval(task, &value);
    return value;
}

// The task's one report: what it held of the object goes after the call.
void reportFinish(const std::shared_ptr<DownloaderLink>& link, const DownloadTask& task,
                  DownloaderScriptCallback which, const se::ValueArray& args) {
    // Erased first, so the task is forgotten even when no script can hear the report. The root is
    // given back only for a task that task_started counted.
    const bool wasOutstanding = link->outstanding.erase(&task) > 0;
    se::Object* owner = link->reachableOwner();
    if (owner == nullptr) {
        return;
    }
    callScript(*link, which, owner, args);
    if (wasOutstanding) {
        owner->unroot();
    }
}

} // namespace

void jsb_downloader_attach(Downloader* downloader, se::Object* object) {
    auto link = std::make_shared<DownloaderLink>();
    link->owner.setObject(object);
    link->generation = se::ScriptEngine::getInstance()->getGeneration();
    links()[downloader] = link;

    // Each lambda holds the link by shared pointer, so detach, which only erases the map entry,
    // leaves pending reports able to run. Attaching the same downloader again replaces its map
    // entry.
    downloader->onTaskProgress = [link](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                        int64_t totalBytesExpected) {
        if (se::Object* owner = link->reachableOwner()) {
            se::ValueArray args;
            args.push_back(taskValue(task));
            args.emplace_back(static_cast<double>(bytesReceived));
            args.emplace_back(static_cast<double>(totalBytesReceived));
            args.emplace_back(static_cast<double>(totalBytesExpected));
            callScript(*link, DownloaderScriptCallback::TaskProgress, owner, args);
        }
    };
    downloader->onFileTaskSuccess = [link](const DownloadTask& task) {
        se::ValueArray args;
        // Task values are made only while a script can receive them; otherwise reportFinish still
        // runs with empty arguments so the task leaves outstanding.
        if (link->reachableOwner() != nullptr) {
            args.push_back(taskValue(task));
        }
        reportFinish(link, task, DownloaderScriptCallback::FileTaskSuccess, args);
    };
    downloader->onTaskError = [link](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                     const std::string& errorStr) {
        se::ValueArray args;
        if (link->reachableOwner() != nullptr) {
            args.push_back(taskValue(task));
            args.emplace_back(errorCode);
            args.emplace_back(errorCodeInternal);
            args.emplace_back(errorStr);
        }
        reportFinish(link, task, DownloaderScriptCallback::TaskError, args);
    };
}

void jsb_downloader_detach(Downloader* downloader) {
    links().erase(downloader);
}

void jsb_downloader_set_callback(Downloader* downloader, DownloaderScriptCallback which, const se::Value& function) {
    std::shared_ptr<DownloaderLink> link = linkOf(downloader);
    if (link == nullptr) {
        return;
    }
    se::Value& slot = link->callbacks[static_cast<int>(which)];
    if (function.isObject() && function.toObject()->isFunction()) {
        // The script object keeps the function reachable for as long as it
        // lives (through jsb.registerNativeRef, or a property of its own
        // when the scripts have none); this value only holds its wrapper.
        if (link->owner.isObject() && !link->owner.toObject()->attachObject(function.toObject())) {
            static const char* const kKeepers[] = {"__onTaskProgress", "__onFileTaskSuccess", "__onTaskError"};
            link->owner.toObject()->setProperty(kKeepers[static_cast<int>(which)], function);
        }
        slot.setObject(function.toObject());
    } else {
        slot.setUndefined();
    }
}

bool jsb_downloader_set_callback_from(se::State& s, const jsb::BindingSite& site, DownloaderScriptCallback which) {
    // With no native downloader behind this script object, the failure is reported at the site and
    // the call fails.
    auto* downloader = static_cast<Downloader*>(s.nativeThisObject());
    if (downloader == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    if (s.args().size() != 1) {
        jsb::detail::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    jsb_downloader_set_callback(downloader, which, s.args()[0]);
    return true;
}

void jsb_downloader_task_started(Downloader* downloader, const DownloadTask& task) {
    std::shared_ptr<DownloaderLink> link = linkOf(downloader);
    // A task already outstanding, an unknown downloader or an owner that is not an object changes
    // nothing, so each task holds at most one root.
    if (link == nullptr || !link->owner.isObject() || !link->outstanding.insert(&task).second) {
        return;
    }
    link->owner.toObject()->root();
}
