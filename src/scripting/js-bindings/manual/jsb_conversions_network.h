#pragma once

// Conversions of the downloader's records.

#include "network/DownloadTask.h"
#include "network/DownloaderHints.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

// An object with the Numbers "countOfMaxProcessingTasks" and
// "timeoutInSeconds" and the String "tempFileNameSuffix"; anything else
// leaves the zero hints (no tasks, no time-out, no suffix) and false.
bool seval_to_DownloaderHints(const se::Value& v, keel::network::DownloaderHints* ret);
// A new object {identifier, requestURL, storagePath}.
bool DownloadTask_to_seval(const keel::network::DownloadTask& v, se::Value* ret);
