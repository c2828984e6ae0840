#include "scripting/js-bindings/manual/jsb_keel_manual.hpp"

#include "scripting/js-bindings/manual/jsb_canvas_manual.h"
#include "scripting/js-bindings/manual/jsb_device_motion.h"
#include "scripting/js-bindings/manual/jsb_error_callback.h"
#include "scripting/js-bindings/manual/jsb_file_utils_manual.h"
#include "scripting/js-bindings/manual/jsb_label_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_local_storage.h"
#include "scripting/js-bindings/manual/jsb_plist_parser.h"

bool register_all_keel_manual(se::Object* obj) {
    // In order: the plist parser, sys.localStorage, the device motion query,
    // the canvas accessors, listFilesRecursively, the label renderer's
    // "init" and fields, jsb.onError.
    register_plist_parser(obj);
    register_sys_localStorage(obj);
    register_device(obj);
    register_canvas_manual();
    register_file_utils_manual();
    register_label_renderer_init();
    register_label_renderer_fields(obj);
    register_js_exception_callback(obj);
    return true;
}
