/*
 * Registers the engine module's classes on the script namespace object "jsb", which is found or
 * made under the given object. Each class's register function comes from its own file pair.
 */
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"

#include "scripting/js-bindings/auto/jsb_keel_auto_canvas.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto_canvas_gradient.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto_device.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto_file_utils.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto_label_renderer.hpp"
#include "scripting/js-bindings/auto/jsb_keel_auto_sax_parser.hpp"
#include "scripting/js-bindings/manual/jsb_namespace.h"

bool register_all_engine(se::Object* obj) {
    // Every class below is registered on this one object, so scripts reach each as jsb.<class>.
    const se::Value nsValue = jsb_namespace_object(obj, "jsb");
    se::Object* ns = nsValue.toObject();
    // In the module's order: "CanvasGradient", "LabelRenderer",
    // "CanvasRenderingContext2D", "Device", "PlistParser", "FileUtils".
    js_register_engine_CanvasGradient(ns);
    js_register_engine_LabelRenderer(ns);
    js_register_engine_CanvasRenderingContext2D(ns);
    js_register_engine_Device(ns);
    js_register_engine_SAXParser(ns);
    js_register_engine_FileUtils(ns);
    return true;
}
