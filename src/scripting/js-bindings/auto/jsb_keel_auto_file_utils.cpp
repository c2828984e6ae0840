// Binds the file-access singleton keel::FileUtils for scripts: getInstance is static, and the
// other functions are instance methods forwarding to the native bound to this object. Two wrappers
// are hand-written. getValueMapFromData clamps the script's byte count to the text it was given.
// setDelegate drops the current singleton, unbinds its script object and parks the native in
// s_droppedInstances. That list is capped and is emptied only by a hook that runs after the
// engine's cleanup. The finalizer deletes only natives from the constructed-by-script map.
#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_file_utils.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

se::Object* jsb_keel_FileUtils_proto = nullptr;
se::Class* jsb_keel_FileUtils_class = nullptr;

namespace {

using keel::FileUtils;

// Each wrapper calls the same-named method on the FileUtils bound to this object and converts the
// result back for the script.
SE_BIND_METHOD(js_engine_FileUtils_writeDataToFile, FileUtils, writeDataToFile)
SE_BIND_METHOD(js_engine_FileUtils_fullPathForFilename, FileUtils, fullPathForFilename)
SE_BIND_METHOD(js_engine_FileUtils_getStringFromFile, FileUtils, getStringFromFile)
SE_BIND_METHOD(js_engine_FileUtils_removeFile, FileUtils, removeFile)
SE_BIND_METHOD(js_engine_FileUtils_getDataFromFile, FileUtils, getDataFromFile)
SE_BIND_METHOD(js_engine_FileUtils_isAbsolutePath, FileUtils, isAbsolutePath)
constexpr auto kRenameInDirectory =
    static_cast<bool (FileUtils::*)(const std::string&, const std::string&, const std::string&)>(&FileUtils::renameFile);
// Each cast picks one of the two renameFile declarations, which a plain member pointer could not
// name; the other takes three strings, this one takes two.
constexpr auto kRenameFullPaths =
    static_cast<bool (FileUtils::*)(const std::string&, const std::string&)>(&FileUtils::renameFile);
// One script name covers both overloads, which differ only in how many strings they take.
SE_BIND_METHOD_OVERLOADS(js_engine_FileUtils_renameFile, kRenameInDirectory, kRenameFullPaths)
SE_BIND_METHOD(js_engine_FileUtils_normalizePath, FileUtils, normalizePath)
SE_BIND_METHOD(js_engine_FileUtils_getDefaultResourceRootPath, FileUtils, getDefaultResourceRootPath)
SE_BIND_METHOD(js_engine_FileUtils_loadFilenameLookupDictionaryFromFile, FileUtils,
               loadFilenameLookupDictionaryFromFile)
SE_BIND_METHOD(js_engine_FileUtils_isPopupNotify, FileUtils, isPopupNotify)
SE_BIND_METHOD(js_engine_FileUtils_getValueVectorFromFile, FileUtils, getValueVectorFromFile)
SE_BIND_METHOD(js_engine_FileUtils_getSearchPaths, FileUtils, getSearchPaths)
SE_BIND_METHOD(js_engine_FileUtils_getFileDir, FileUtils, getFileDir)
SE_BIND_METHOD(js_engine_FileUtils_writeToFile, FileUtils, writeToFile)
SE_BIND_METHOD(js_engine_FileUtils_getOriginalSearchPaths, FileUtils, getOriginalSearchPaths)
SE_BIND_METHOD(js_engine_FileUtils_listFiles, FileUtils, listFiles)
SE_BIND_METHOD(js_engine_FileUtils_getValueMapFromFile, FileUtils, getValueMapFromFile)
SE_BIND_METHOD(js_engine_FileUtils_getFileSize, FileUtils, getFileSize)
SE_BIND_METHOD(js_engine_FileUtils_removeDirectory, FileUtils, removeDirectory)
SE_BIND_METHOD(js_engine_FileUtils_setSearchPaths, FileUtils, setSearchPaths)
SE_BIND_METHOD(js_engine_FileUtils_writeStringToFile, FileUtils, writeStringToFile)
SE_BIND_METHOD(js_engine_FileUtils_setSearchResolutionsOrder, FileUtils, setSearchResolutionsOrder)
SE_BIND_METHOD_OPT(js_engine_FileUtils_addSearchResolutionsOrder, FileUtils, addSearchResolutionsOrder, 1)
SE_BIND_METHOD_OPT(js_engine_FileUtils_addSearchPath, FileUtils, addSearchPath, 1)
SE_BIND_METHOD(js_engine_FileUtils_writeValueVectorToFile, FileUtils, writeValueVectorToFile)
SE_BIND_METHOD(js_engine_FileUtils_isFileExist, FileUtils, isFileExist)
SE_BIND_METHOD(js_engine_FileUtils_purgeCachedEntries, FileUtils, purgeCachedEntries)
SE_BIND_METHOD(js_engine_FileUtils_fullPathFromRelativeFile, FileUtils, fullPathFromRelativeFile)
SE_BIND_METHOD(js_engine_FileUtils_getSuitableFOpen, FileUtils, getSuitableFOpen)
SE_BIND_METHOD(js_engine_FileUtils_writeValueMapToFile, FileUtils, writeValueMapToFile)
SE_BIND_METHOD(js_engine_FileUtils_getFileExtension, FileUtils, getFileExtension)
SE_BIND_METHOD(js_engine_FileUtils_setWritablePath, FileUtils, setWritablePath)
SE_BIND_METHOD(js_engine_FileUtils_setPopupNotify, FileUtils, setPopupNotify)
SE_BIND_METHOD(js_engine_FileUtils_isDirectoryExist, FileUtils, isDirectoryExist)
SE_BIND_METHOD(js_engine_FileUtils_setDefaultResourceRootPath, FileUtils, setDefaultResourceRootPath)
SE_BIND_METHOD(js_engine_FileUtils_getSearchResolutionsOrder, FileUtils, getSearchResolutionsOrder)
SE_BIND_METHOD(js_engine_FileUtils_createDirectory, FileUtils, createDirectory)
SE_BIND_METHOD(js_engine_FileUtils_getWritablePath, FileUtils, getWritablePath)
SE_BIND_STATIC(js_engine_FileUtils_getInstance, FileUtils::getInstance)

// The byte count comes from the script: the parse reads no further than
// the text it was given.
constexpr int kGetValueMapFromDataLine = __LINE__;
// Takes (text, count) and returns the parsed map. For text "abc", a count of 10 parses 3 bytes, a
// count of 2 parses 2 bytes and a count of -5 parses none.
bool js_engine_FileUtils_getValueMapFromData(se::State& s) {
    // The site carries the line recorded above the function, the same one SE_BIND_FUNC_AT
    // receives, so both report the same place.
    const jsb::BindingSite site{"js_engine_FileUtils_getValueMapFromData", JSB_SOURCE_FILE, kGetValueMapFromDataLine};
    auto* cobj = static_cast<FileUtils*>(s.nativeThisObject());
    if (cobj == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    const se::ValueArray& args = s.args();
    // Exactly two arguments are accepted; any other count is reported against the expected 2.
    if (args.size() != 2) {
        jsb::detail::reportArgumentCount(site, args.size(), 2);
        return false;
    }
    std::string text;
    int32_t count = 0;
    bool ok = seval_to_std_string(args[0], &text);
    // The &= runs the count's conversion even when the text's failed, and keeps ok false if either
    // one failed.
    ok &= seval_to_int32(args[1], &count);
    if (!ok) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    // The text's length, capped at INT32_MAX so the cast to int32_t cannot wrap for a longer
    // string.
    const int32_t available = text.size() < static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(text.size())
                                                                           : INT32_MAX;
    // Clamped to [0, available]: a negative count becomes 0, and a count past the end becomes the
    // text's length.
    const int32_t length = count < 0 ? 0 : (count < available ? count : available);
    // A map that fails to convert to a script value is also reported as bad arguments.
    if (!klvaluemap_to_seval(cobj->getValueMapFromData(text.data(), length), &s.rval())) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(js_engine_FileUtils_getValueMapFromData, JSB_SOURCE_FILE, kGetValueMapFromDataLine)

// Singletons the scripts let go of. Image decodes on the loading pool, and
// native code up the stack of the script call, may still be using one: they
// are deleted after the engine's cleanup, which ends that pool. A run may let
// go of a few only.
std::vector<std::unique_ptr<FileUtils>> s_droppedInstances;
// Once eight instances are held, setDelegate refuses further calls as bad arguments until the
// after-cleanup hook empties the list.
constexpr size_t kMaxDroppedInstances = 8;

// Only null or undefined are taken: the singleton goes and the next
// getInstance makes a fresh one. Any object would hand the singleton's place
// (and its deletion) to an object someone else owns, or delete the current
// one under its own pointer. The script object bound to the singleton that
// goes is unbound, so it reports an invalid native object afterwards.
constexpr int kSetDelegateLine = __LINE__;
// Script form: jsb.FileUtils.setDelegate(null). Passing an object, a non-null native or any
// argument count but one fails without dropping anything.
bool js_engine_FileUtils_setDelegate(se::State& s) {
    const jsb::BindingSite site{"js_engine_FileUtils_setDelegate", JSB_SOURCE_FILE, kSetDelegateLine};
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::detail::reportArgumentCount(site, args.size(), 1);
        return false;
    }
    FileUtils* replacement = nullptr;
    // The argument must convert to a native pointer and the result must be null. The cap on
    // dropped instances is checked in the same test, so a full list refuses the call before
    // anything is taken.
    if (!seval_to_native_ptr(args[0], &replacement) || replacement != nullptr ||
        s_droppedInstances.size() >= kMaxDroppedInstances) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    // Takes the singleton out of FileUtils. When none exists this is null: nothing is queued, the
    // call still succeeds and no slot of the cap is used.
    std::unique_ptr<FileUtils> dropped(FileUtils::takeInstance());
    if (dropped != nullptr) {
        // A binding already past its collection ends through its finalizer.
        auto bound = se::NativePtrToObjectMap::find(dropped.get());
        // Only a script object still bound to this native and not yet collected is unbound here;
        // with no map entry there is nothing to unbind.
        if (bound != se::NativePtrToObjectMap::end() && !bound->second->_isBindingCollected()) {
            se::Object* object = bound->second;
            // Detaches the native before the reference is dropped, so the script object can no
            // longer reach the parked instance.
            object->clearPrivateData();
            object->decRef(); // the reference the script side held for the binding
        }
        // Parked rather than deleted: the list owns the instance until the after-cleanup hook
        // clears it.
        s_droppedInstances.push_back(std::move(dropped));
    }
    return true;
}
SE_BIND_FUNC_AT(js_engine_FileUtils_setDelegate, JSB_SOURCE_FILE, kSetDelegateLine)

// Deletes only a native that a script constructor made (the class has no
// constructor, so never the singleton).
bool js_keel_FileUtils_finalize(se::State& s) {
    // The entry is erased before the delete, so the map never keeps the freed address.
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<FileUtils*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_FileUtils_finalize)

} // namespace

bool js_register_engine_FileUtils(se::Object* obj) {
    se::Class* cls = se::Class::create("FileUtils", obj, nullptr, nullptr);
    // Cleared before the null check, so a failed create leaves both globals null.
    jsb_keel_FileUtils_proto = nullptr;
    jsb_keel_FileUtils_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineFunction("writeDataToFile", _SE(js_engine_FileUtils_writeDataToFile));
    cls->defineFunction("fullPathForFilename", _SE(js_engine_FileUtils_fullPathForFilename));
    cls->defineFunction("getStringFromFile", _SE(js_engine_FileUtils_getStringFromFile));
    cls->defineFunction("removeFile", _SE(js_engine_FileUtils_removeFile));
    cls->defineFunction("getDataFromFile", _SE(js_engine_FileUtils_getDataFromFile));
    cls->defineFunction("isAbsolutePath", _SE(js_engine_FileUtils_isAbsolutePath));
    cls->defineFunction("renameFile", _SE(js_engine_FileUtils_renameFile));
    cls->defineFunction("normalizePath", _SE(js_engine_FileUtils_normalizePath));
    cls->defineFunction("getDefaultResourceRootPath", _SE(js_engine_FileUtils_getDefaultResourceRootPath));
    // The script name is shorter than the native one: scripts call loadFilenameLookup.
    cls->defineFunction("loadFilenameLookup", _SE(js_engine_FileUtils_loadFilenameLookupDictionaryFromFile));
    cls->defineFunction("isPopupNotify", _SE(js_engine_FileUtils_isPopupNotify));
    cls->defineFunction("getValueVectorFromFile", _SE(js_engine_FileUtils_getValueVectorFromFile));
    cls->defineFunction("getSearchPaths", _SE(js_engine_FileUtils_getSearchPaths));
    cls->defineFunction("getFileDir", _SE(js_engine_FileUtils_getFileDir));
    cls->defineFunction("writeToFile", _SE(js_engine_FileUtils_writeToFile));
    cls->defineFunction("getOriginalSearchPaths", _SE(js_engine_FileUtils_getOriginalSearchPaths));
    cls->defineFunction("listFiles", _SE(js_engine_FileUtils_listFiles));
    cls->defineFunction("getValueMapFromFile", _SE(js_engine_FileUtils_getValueMapFromFile));
    cls->defineFunction("getFileSize", _SE(js_engine_FileUtils_getFileSize));
    cls->defineFunction("getValueMapFromData", _SE(js_engine_FileUtils_getValueMapFromData));
    cls->defineFunction("removeDirectory", _SE(js_engine_FileUtils_removeDirectory));
    cls->defineFunction("setSearchPaths", _SE(js_engine_FileUtils_setSearchPaths));
    cls->defineFunction("writeStringToFile", _SE(js_engine_FileUtils_writeStringToFile));
    cls->defineFunction("setSearchResolutionsOrder", _SE(js_engine_FileUtils_setSearchResolutionsOrder));
    cls->defineFunction("addSearchResolutionsOrder", _SE(js_engine_FileUtils_addSearchResolutionsOrder));
    cls->defineFunction("addSearchPath", _SE(js_engine_FileUtils_addSearchPath));
    cls->defineFunction("writeValueVectorToFile", _SE(js_engine_FileUtils_writeValueVectorToFile));
    cls->defineFunction("isFileExist", _SE(js_engine_FileUtils_isFileExist));
    cls->defineFunction("purgeCachedEntries", _SE(js_engine_FileUtils_purgeCachedEntries));
    cls->defineFunction("fullPathFromRelativeFile", _SE(js_engine_FileUtils_fullPathFromRelativeFile));
    cls->defineFunction("getSuitableFOpen", _SE(js_engine_FileUtils_getSuitableFOpen));
    cls->defineFunction("writeValueMapToFile", _SE(js_engine_FileUtils_writeValueMapToFile));
    cls->defineFunction("getFileExtension", _SE(js_engine_FileUtils_getFileExtension));
    cls->defineFunction("setWritablePath", _SE(js_engine_FileUtils_setWritablePath));
    cls->defineFunction("setPopupNotify", _SE(js_engine_FileUtils_setPopupNotify));
    cls->defineFunction("isDirectoryExist", _SE(js_engine_FileUtils_isDirectoryExist));
    cls->defineFunction("setDefaultResourceRootPath", _SE(js_engine_FileUtils_setDefaultResourceRootPath));
    cls->defineFunction("getSearchResolutionsOrder", _SE(js_engine_FileUtils_getSearchResolutionsOrder));
    cls->defineFunction("createDirectory", _SE(js_engine_FileUtils_createDirectory));
    cls->defineFunction("getWritablePath", _SE(js_engine_FileUtils_getWritablePath));
    // Static: called on jsb.FileUtils itself rather than on an instance, like getInstance below.
    cls->defineStaticFunction("setDelegate", _SE(js_engine_FileUtils_setDelegate));
    cls->defineStaticFunction("getInstance", _SE(js_engine_FileUtils_getInstance));
    cls->defineFinalizeFunction(_SE(js_keel_FileUtils_finalize));
    // Fills the class and prototype globals that the hand-written bindings use to add to the
    // prototype.
    jsb_install_class<FileUtils>(cls, &jsb_keel_FileUtils_class, &jsb_keel_FileUtils_proto);
    // Each registration adds another hook. Clearing the list there deletes the parked instances
    // once the engine's cleanup has ended the loading pool, and a second clear of the emptied list
    // does nothing.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] { s_droppedInstances.clear(); });
    return true;
}
