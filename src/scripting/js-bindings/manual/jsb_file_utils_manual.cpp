/*
 * Adds listFilesRecursively to the script prototype of the generated FileUtils binding. The
 * wrapper checks for a native receiver and exactly two arguments, lists the files under the path
 * given as the first argument, and writes the results into the caller's array in place.
 * register_file_utils_manual defines the function only when the generated prototype already
 * exists, so it has an effect only after the generated registration has run.
 */
#include "scripting/js-bindings/manual/jsb_file_utils_manual.h"

#include <string>
#include <vector>

#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_keel_auto_file_utils.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";
constexpr const char* kListFilesRecursively = "js_engine_FileUtils_listFilesRecursively";

bool js_engine_FileUtils_listFilesRecursively(se::State& s) {
    auto* cobj = static_cast<keel::FileUtils*>(s.nativeThisObject());
    if (cobj == nullptr) {
        // The line numbers passed here are fixed values, so the messages report the same lines
        // wherever this code sits.
        se::internal::reportPrecondition(kSource, 564, kListFilesRecursively, "%s : Invalid Native Object",
                                         kListFilesRecursively);
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        se::internal::reportError(kSource, 582, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    std::vector<std::string> files;
    cobj->listFilesRecursively(path, &files);
    if (!args[1].isObject() || !args[1].toObject()->isArray()) {
        se::internal::reportPrecondition(kSource, 575, kListFilesRecursively, "%s : 2nd argument should be an Array",
                                         kListFilesRecursively);
        return false;
    }
    // The results go into the caller's existing Array rather than into a return value, so scripts
    // pass an array and read it back afterwards.
    se::Object* out = args[1].toObject();
    // Element i of the listing overwrites index i. For example, a 5-element array given 3 files
    // still holds its old indices 3 and 4 until the length write below removes them.
    for (size_t i = 0; i < files.size(); ++i) {
        out->setArrayElement(static_cast<uint32_t>(i), se::Value(files[i]));
    }
    // Cuts off what the array held beyond the listing.
    out->setProperty("length", se::Value(static_cast<uint32_t>(files.size())));
    return true;
}
SE_BIND_FUNC_AT(js_engine_FileUtils_listFilesRecursively, kSource, 585)

} // namespace

bool register_file_utils_manual() {
    if (jsb_keel_FileUtils_proto != nullptr) {
        // The function is attached to the prototype, so every script FileUtils instance gains it.
        // When the generated class is absent, nothing is defined and the call still returns true.
        jsb_keel_FileUtils_proto->defineFunction("listFilesRecursively", _SE(js_engine_FileUtils_listFilesRecursively));
    }
    return true;
}
