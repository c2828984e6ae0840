#pragma once

// The hand-written part of the class "Downloader": "createDownloadFileTask",
// "setOnTaskError" and "setOnFileTaskSuccess" on the prototype the
// generated network module made. Registered right after it.

#include "scripting/js-bindings/jswrapper/SeApi.h"

bool register_all_network_manual(se::Object* obj);
