/*
 * Binds sys.localStorage's getItem, setItem, removeItem, clear, key and length to the native
 * SQLite-backed store, and opens that store when registering. Every function checks its argument
 * count first and reports a wrong count without touching the store. getItem alone goes through a
 * hand-written wrapper instead of SE_BIND_FUNC_AT. The bound function keeps any value that
 * contains a zero byte in file-level state, and the wrapper then replaces the return value with a
 * V8 string built from the value's full length.
 */
#include "scripting/js-bindings/manual/jsb_local_storage.h"

#include <string>
#include <utility>

#include "platform/FileUtils.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"
#include "storage/local-storage/LocalStorage.h"

namespace {

// Messages name the engine's hand-written bindings and these lines, as they
// always have.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// A wrong count touches no data.
bool argumentCountIs(const se::ValueArray& args, size_t expected, int line) {
    if (args.size() != expected) {
        se::internal::reportError(kSource, line, "Invalid number of arguments");
        return false;
    }
    return true;
}

std::string textOf(const se::Value& value) {
    std::string text;
    seval_to_std_string(value, &text);
    return text;
}

// A value holding a zero byte, kept whole for the script: the common return
// path ends a string at its first zero byte, and a value comes back as it
// was stored.
std::string s_itemWithZeroBytes;
bool s_hasItemWithZeroBytes = false;

bool JSB_localStorageGetItem(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 1, 242)) {
        return false;
    }
    std::string value;
    if (localStorageGetItem(textOf(args[0]), &value)) {
        // Only values holding a zero byte are kept aside; all others return through setString
        // alone.
        if (value.find('\0') != std::string::npos) {
            s_itemWithZeroBytes = value;
            s_hasItemWithZeroBytes = true;
        }
        s.rval().setString(std::move(value));
    } else {
        // A key the store does not find gives null, not an empty string.
        s.rval().setNull();
    }
    return true;
}

void JSB_localStorageGetItemRegistry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {
    // Cleared first so that a value kept by an earlier call, or by a call that failed, is never
    // returned.
    s_hasItemWithZeroBytes = false;
    se::internal::invokeFunction(v8args, JSB_localStorageGetItem, "JSB_localStorageGetItem", kSource, 245);
    if (s_hasItemWithZeroBytes) {
        v8::Local<v8::String> text;
        // A value longer than a V8 string allows, or one NewFromUtf8 refuses, keeps the return
        // value setString gave, ending at its first zero byte.
        if (s_itemWithZeroBytes.size() <= static_cast<size_t>(v8::String::kMaxLength) &&
            v8::String::NewFromUtf8(v8args.GetIsolate(), s_itemWithZeroBytes.data(), v8::NewStringType::kNormal,
                                    static_cast<int>(s_itemWithZeroBytes.size()))
                .ToLocal(&text)) {
            v8args.GetReturnValue().Set(text);
        }
        s_hasItemWithZeroBytes = false;
        // Swapping with an empty string releases the copy's memory, which clear() could keep
        // allocated.
        std::string().swap(s_itemWithZeroBytes);
    }
}

bool JSB_localStorageRemoveItem(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 1, 261)) {
        return false;
    }
    localStorageRemoveItem(textOf(args[0]));
    return true;
}
SE_BIND_FUNC_AT(JSB_localStorageRemoveItem, kSource, 264)

bool JSB_localStorageSetItem(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 2, 284)) {
        return false;
    }
    localStorageSetItem(textOf(args[0]), textOf(args[1]));
    return true;
}
SE_BIND_FUNC_AT(JSB_localStorageSetItem, kSource, 287)

bool JSB_localStorageClear(se::State& s) {
    if (!argumentCountIs(s.args(), 0, 299)) {
        return false;
    }
    localStorageClear();
    return true;
}
SE_BIND_FUNC_AT(JSB_localStorageClear, kSource, 302)

bool JSB_localStorageKey(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 1, 318)) {
        return false;
    }
    int32_t index = 0;
    // An index that does not convert to int32 is refused; any converted index goes to the store
    // unchecked, and the store decides what an out-of-range one yields.
    if (!seval_to_int32(args[0], &index)) {
        se::internal::reportPrecondition(kSource, 311, "JSB_localStorageKey", "Error processing arguments");
        return false;
    }
    std::string key;
    localStorageGetKey(index, &key);
    s.rval().setString(std::move(key));
    return true;
}
SE_BIND_FUNC_AT(JSB_localStorageKey, kSource, 321)

bool JSB_localStorage_getLength(se::State& s) {
    // No argument check here; length stays 0 if the store leaves it unchanged.
    int length = 0;
    localStorageGetLength(length);
    s.rval().setInt32(length);
    return true;
}
SE_BIND_PROP_GET(JSB_localStorage_getLength)

} // namespace

bool register_sys_localStorage(se::Object* global) {
    // jsb_namespace_object supplies sys, creating it when the global has none.
    const se::Value sysValue = jsb_namespace_object(global, "sys");
    se::HandleObject localStorage(se::Object::createPlainObject());
    // Each registration puts a new object at sys.localStorage, replacing any earlier one.
    sysValue.toObject()->setProperty("localStorage", se::Value(localStorage.get()));
    localStorage->defineFunction("getItem", _SE(JSB_localStorageGetItem));
    localStorage->defineFunction("removeItem", _SE(JSB_localStorageRemoveItem));
    localStorage->defineFunction("setItem", _SE(JSB_localStorageSetItem));
    localStorage->defineFunction("clear", _SE(JSB_localStorageClear));
    localStorage->defineFunction("key", _SE(JSB_localStorageKey));
    localStorage->defineProperty("length", _SE(JSB_localStorage_getLength), nullptr);

    // Without a file service there is no data folder: the store stays
    // closed and every call fails with its message, rather than keeping the
    // data in memory and losing it.
    keel::FileUtils* files = keel::FileUtils::getInstance();
    if (files != nullptr) {
        localStorageInit(files->getWritablePath() + "/jsb.sqlite");
    }
    // The hook is added whether or not the store was opened.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { localStorageFree(); });
    return true;
}
