#pragma once

// What the script class "Downloader" keeps for each of its objects: the
// script callbacks and the tasks that keep the object rooted. Shared by its
// generated and hand-written parts.

#include "network/DownloadTask.h"
#include "network/Downloader.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace jsb {
struct BindingSite;
}

enum class DownloaderScriptCallback { TaskProgress, FileTaskSuccess, TaskError };

// Connects a new native downloader to its script object: its reports go to
// the script callbacks set later, for this engine run only.
void jsb_downloader_attach(keel::network::Downloader* downloader, se::Object* object);
// Forgets the downloader's callbacks (its finalizer, before deleting it).
void jsb_downloader_detach(keel::network::Downloader* downloader);

// A function becomes the callback (and lives as long as the script object);
// any other value removes it.
void jsb_downloader_set_callback(keel::network::Downloader* downloader, DownloaderScriptCallback which,
                                 const se::Value& function);
// The script setters' body (setOnTaskProgress and the like): the one
// argument, on a live downloader, becomes the callback; anything else is
// reported at `site` and refused.
bool jsb_downloader_set_callback_from(se::State& s, const jsb::BindingSite& site, DownloaderScriptCallback which);

// An accepted task keeps the script object rooted until the task's one
// report, whether or not a callback hears it.
void jsb_downloader_task_started(keel::network::Downloader* downloader, const keel::network::DownloadTask& task);
