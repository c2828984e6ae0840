/*
 * Registers the hand-written renderer bindings: a stage registry, reachable both as the static
 * renderer.Config.addStage and as addStage, stageIDs and stageID on the renderer namespace, plus
 * methods added to prototypes that the generated module created. The three jsb_renderer_manual_*
 * helpers are shared with the sibling binding files. They report each failure against one common
 * source name, at a fixed position passed in by the call site. Every wrapper checks its receiver
 * and argument count before converting any argument, and returns false after reporting, so the
 * engine treats the call as failed.
 */
#include "scripting/js-bindings/manual/jsb_renderer_manual.hpp"

#include <string>
#include <vector>

#include "renderer/core/Config.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual_internal.hpp"

using keel::renderer::Config;

void jsb_renderer_manual_fail(int line, const char* function, const char* message) {
    // The message goes through a "%s" format, so a percent sign inside it is printed instead of
    // being read as a conversion.
    se::internal::reportPrecondition(JSB_RENDERER_MANUAL_SOURCE, line, function, "%s", message);
}

void* jsb_renderer_manual_receiver(se::State& s, const char* function, int line) {
    void* native = s.nativeThisObject();
    // Reports the problem but still returns null; every caller checks for null and stops.
    if (native == nullptr) {
        se::internal::reportPrecondition(JSB_RENDERER_MANUAL_SOURCE, line, function, "%s : Invalid Native Object",
                                         function);
    }
    return native;
}

bool jsb_renderer_manual_count_is(size_t given, size_t expected, int line) {
    if (given == expected) {
        return true;
    }
    // The counts are cast to int to match the %d conversions.
    se::internal::reportError(JSB_RENDERER_MANUAL_SOURCE, line, "wrong number of arguments: %d, was expecting %d",
                              static_cast<int>(given), static_cast<int>(expected));
    return false;
}

namespace {

// Handed to jsb_install_class together with the Config class; nothing in this file reads them.
se::Class* s_configClass = nullptr;
se::Object* s_configProto = nullptr;

// The stage name of a one-argument call; false after the messages.
bool stageNameOf(se::State& s, const char* function, int convertLine, int countLine, const char* message,
                 std::string* name) {
    // The count is checked before the conversion, so a call with the wrong count gets only the
    // count message. For example, two arguments report 2 against 1.
    if (!jsb_renderer_manual_count_is(s.args().size(), 1, countLine)) {
        return false;
    }
    if (!seval_to_std_string(s.args()[0], name)) {
        jsb_renderer_manual_fail(convertLine, function, message);
        return false;
    }
    return true;
}

bool js_renderer_addStage(se::State& s) {
    std::string name;
    // The two positions are those of the conversion report and the count report, in that order.
    if (!stageNameOf(s, "js_renderer_addStage", 252, 256, "Convert arg0 failed!", &name)) {
        return false;
    }
    Config::addStage(name);
    return true;
}

bool js_renderer_getStageIDs(se::State& s) {
    if (!jsb_renderer_manual_count_is(s.args().size(), 1, 274)) {
        return false;
    }
    std::vector<std::string> names;
    // Every element of the array must convert to a string, or arg0 is reported.
    if (!seval_to_std_vector_string(s.args()[0], &names)) {
        jsb_renderer_manual_fail(269, "js_renderer_getStageIDs", "Convert arg0 failed!");
        return false;
    }
    // Config::getStageIDs takes the whole list of names and gives back one unsigned 32-bit value.
    return uint32_to_seval(Config::getStageIDs(names), &s.rval());
}

bool js_renderer_getStageID(se::State& s) {
    std::string name;
    if (!stageNameOf(s, "js_renderer_getStageID", 287, 292, "Convert arg0 failed!", &name)) {
        return false;
    }
    // The stage id is returned as a signed 32-bit number.
    return int32_to_seval(Config::getStageID(name), &s.rval());
}

// Does the same as js_renderer_addStage but uses its own message; it is bound as the static
// Config.addStage.
bool js_renderer_Config_addStage(se::State& s) {
    std::string name;
    if (!stageNameOf(s, "js_renderer_Config_addStage", 341, 346,
                     "js_renderer_Config_addStage : Error processing arguments", &name)) {
        return false;
    }
    Config::addStage(name);
    return true;
}

} // namespace

// Each wrapper names the end position of its function for failures that the binding layer reports.
JSB_RENDERER_MANUAL_BIND(js_renderer_addStage, 259)
JSB_RENDERER_MANUAL_BIND(js_renderer_getStageIDs, 277)
JSB_RENDERER_MANUAL_BIND(js_renderer_getStageID, 295)
JSB_RENDERER_MANUAL_BIND(js_renderer_Config_addStage, 349)

namespace {

// A prototype the generated module made; absent when its class is not
// there, and then nothing is added to it.
void defineOn(se::Object* proto, const char* name, v8::FunctionCallback function) {
    if (proto != nullptr) {
        proto->defineFunction(name, function);
    }
}

} // namespace

bool register_all_renderer_manual(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "renderer");
    // Config is created inside the renderer namespace object with no constructor or finalizer. If
    // creation fails, the static function and the class install are both skipped.
    se::Class* config = se::Class::create("Config", nsValue.toObject(), nullptr, nullptr);
    if (config != nullptr) {
        config->defineStaticFunction("addStage", _SE(js_renderer_Config_addStage));
        jsb_install_class<Config>(config, &s_configClass, &s_configProto);
    }

    // defineOn skips any prototype the generated module did not make, so a missing class costs
    // only its methods.
    defineOn(jsb_keel_renderer_Effect_proto, "self", _SE(js_renderer_Effect_self));
    defineOn(jsb_keel_renderer_Light_proto, "extractView", _SE(js_renderer_Light_extractView));
    defineOn(jsb_keel_renderer_Light_proto, "setNode", _SE(js_renderer_Light_setNode));
    defineOn(jsb_keel_renderer_View_proto, "getForward", _SE(js_renderer_View_getForward));
    defineOn(jsb_keel_renderer_View_proto, "getPosition", _SE(js_renderer_View_getPosition));

    // Read again: what the first read found may have been replaced meanwhile.
    const se::Value rendererValue = jsb_namespace_object(global, "renderer");
    // The value is used as an object without a check, so jsb_namespace_object must return an
    // object here.
    se::Object* renderer = rendererValue.toObject();
    renderer->defineFunction("addStage", _SE(js_renderer_addStage));
    // The script names stageIDs and stageID map to the wrappers of getStageIDs and getStageID.
    renderer->defineFunction("stageIDs", _SE(js_renderer_getStageIDs));
    renderer->defineFunction("stageID", _SE(js_renderer_getStageID));

    defineOn(jsb_keel_renderer_Camera_proto, "setNode", _SE(js_renderer_Camera_setNode));
    defineOn(jsb_keel_renderer_Camera_proto, "getNode", _SE(js_renderer_Camera_getNode));
    defineOn(jsb_keel_renderer_Camera_proto, "screenToWorld", _SE(js_renderer_Camera_screenToWorld));
    defineOn(jsb_keel_renderer_Camera_proto, "worldToScreen", _SE(js_renderer_Camera_worldToScreen));
    defineOn(jsb_keel_renderer_Effect_proto, "init", _SE(js_renderer_Effect_init));
    defineOn(jsb_keel_renderer_EffectBase_proto, "setProperty", _SE(js_renderer_EffectBase_setProperty));
    // Registration reports success even when some prototypes were absent and their methods were
    // not added.
    return true;
}
