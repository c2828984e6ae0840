/*
 * Installs the script-facing globals: the jsb namespace object with engine, input-box and
 * application helpers, platform and language queries, close and performance.now on the global
 * object, and the require functions. jsb_register_global_variables also creates the image-loading
 * thread pool, using the factory set through jsb_set_image_loading_pool_factory when one was set
 * beforehand. It keeps references to jsbObj and glObj until the after-cleanup hook releases them.
 * The two cleanup hooks fix the teardown order: before cleanup, queued image decodes are dropped
 * and the pool is released; after cleanup, the module cache, the image loader and the two recorded
 * objects go.
 */
#include "scripting/js-bindings/manual/jsb_global.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "base/ThreadPool.h"
#include "platform/Application.h"
#include "platform/EditBox.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_image_loader.h"
#include "scripting/js-bindings/manual/jsb_module_loader.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace {

// Messages name this source and these lines as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_global";

// Handed to the image loader through jsb_image_loading_pool. It is null before registration and
// after the before-cleanup hook.
std::shared_ptr<keel::ThreadPool> s_imageLoadingPool;
// Read only when registration creates the pool, so it takes effect only if set before
// jsb_register_global_variables runs.
ImageLoadingPoolFactory s_imageLoadingPoolFactory = nullptr;

void clearAutoreleasePool() {
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Takes the pointer by reference so the global is nulled after decRef; a second call then does
// nothing.
void releaseRecorded(se::Object*& recorded) {
    if (recorded != nullptr) {
        recorded->decRef();
        recorded = nullptr;
    }
}

bool argumentCountIs(const se::ValueArray& args, size_t expected, int line) {
    if (args.size() != expected) {
        se::internal::reportError(kSource, line, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), static_cast<int>(expected));
        return false;
    }
    return true;
}

// Checks only for at least one argument, so extra arguments are accepted. The message always
// reports 0 arguments with 1 expected.
bool hasArgument(const se::ValueArray& args, int line) {
    if (args.empty()) {
        se::internal::reportError(kSource, line, "wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    return true;
}

// --- on `jsb` ---

bool jsc_garbageCollect(se::State&) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(jsc_garbageCollect)

bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    // Compares character by character after tolower, so 'abc' sorts before 'ABD'. The unsigned
    // char cast keeps negative char values valid for tolower.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

bool jsc_dumpNativePtrToSeObjectMap(se::State&) {
    const auto& map = se::NativePtrToObjectMap::instance();
    keel::log(">>> total: %d, Dump (native -> jsobj) map begin", static_cast<int>(map.size()));
    std::vector<std::pair<std::string, void*>> entries;
    // The entries are copied into a vector so they can be sorted by class name; the map itself is
    // only read.
    entries.reserve(map.size());
    for (const auto& entry : map) {
        se::Class* cls = entry.second->_getClass();
        // Objects bound without a class (plain objects) have no class name to show.
        entries.emplace_back(cls != nullptr ? cls->getName() : std::string("(no class)"), entry.first);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return caseInsensitiveLess(a.first, b.first); });
    for (const auto& entry : entries) {
        keel::log("%s: %p", entry.first.c_str(), entry.second);
    }
    keel::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", static_cast<int>(map.size()),
              static_cast<int>(se::NonRefNativePtrCreatedByCtorMap::size()));
    return true;
}
SE_BIND_FUNC(jsc_dumpNativePtrToSeObjectMap)

bool js_setDebugViewText(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 2, 1062)) {
        return false;
    }
    int32_t index = 0;
    if (!seval_to_int32(args[0], &index)) {
        se::internal::reportPrecondition(kSource, 1049, "js_setDebugViewText", "Convert arg0 index failed!");
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(js_setDebugViewText, kSource, 1065)

bool js_doNothing(se::State&) {
    // Bound to openDebugView, disableBatchGLCommandsToNative, __getVersion and __cleanScript; each
    // of these calls succeeds and returns undefined.
    return true;
}
SE_BIND_FUNC(js_doNothing)

// Hands the first argument, as text, to an application method.
template <typename Apply>
bool withTextArgument(se::State& s, int countLine, Apply apply) {
    if (!hasArgument(s.args(), countLine)) {
        return false;
    }
    std::string text;
    seval_to_std_string(s.args()[0], &text);
    apply(keel::Application::getInstance(), text);
    return true;
}

bool JSB_openURL(se::State& s) {
    return withTextArgument(s, 1098, [](keel::Application* app, const std::string& url) { app->openURL(url); });
}
SE_BIND_FUNC_AT(JSB_openURL, kSource, 1101)

bool JSB_copyTextToClipboard(se::State& s) {
    return withTextArgument(
        s, 1116, [](keel::Application* app, const std::string& text) { app->copyTextToClipboard(text); });
}
SE_BIND_FUNC_AT(JSB_copyTextToClipboard, kSource, 1119)

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    if (!hasArgument(s.args(), 1134)) {
        return false;
    }
    int32_t fps = 0;
    if (!seval_to_int32(s.args()[0], &fps)) {
        se::internal::reportPrecondition(kSource, 1129, "JSB_setPreferredFramesPerSecond", "fps is invalid!");
        return false;
    }
    keel::Application::getInstance()->setPreferredFramesPerSecond(fps);
    return true;
}
SE_BIND_FUNC_AT(JSB_setPreferredFramesPerSecond, kSource, 1137)

// One option of showInputBox: a required one must be present, an optional
// one may be absent (the field keeps its default); present, it must have the
// type. A failure reports "<name> is invalid!" at the option's line.
template <typename Read>
bool readInputBoxOption(se::Object* options, const char* name, bool required, int line, Read read) {
    se::Value value;
    // A null options object, which comes from a non-object argument, counts as absent, so every
    // required option then fails.
    const bool present = options != nullptr && options->getProperty(name, &value);
    if (!present && !required) {
        return true;
    }
    // A present but wrong-typed value fails even for an optional option. For example, originX:
    // '10' reports 'originX is invalid!' because a string is not a number.
    if (!present || !read(value)) {
        se::internal::reportPrecondition(kSource, line, "JSB_showInputBox", "%s is invalid!", name);
        return false;
    }
    return true;
}

bool JSB_showInputBox(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 1, 1221)) {
        return false;
    }
    // Anything but an object has none of the options.
    se::Object* options = args[0].isObject() ? args[0].toObject() : nullptr;
    keel::EditBox::ShowInfo info;
    // Each factory returns a reader bound to one ShowInfo field; the field is written only when
    // the value has the matching type.
    auto text = [](std::string* field) {
        return [field](const se::Value& v) {
            if (!v.isString()) {
                return false;
            }
            *field = v.toString();
            return true;
        };
    };
    auto number = [](int32_t* field) {
        return [field](const se::Value& v) {
            if (!v.isNumber()) {
                return false;
            }
            *field = v.toInt32();
            return true;
        };
    };
    auto flag = [](bool* field) {
        return [field](const se::Value& v) {
            if (!v.isBoolean()) {
                return false;
            }
            *field = v.toBoolean();
            return true;
        };
    };
    // The options are read in this order and || stops at the first failure, so only the first bad
    // option is reported and the box is not shown. Fields read before the failure are already
    // written into info but are discarded.
    if (!readInputBoxOption(options, "defaultValue", true, 1153, text(&info.defaultValue)) ||
        !readInputBoxOption(options, "maxLength", true, 1158, number(&info.maxLength)) ||
        !readInputBoxOption(options, "multiple", true, 1162, flag(&info.multiple)) ||
        !readInputBoxOption(options, "confirmHold", false, 1167, flag(&info.confirmHold)) ||
        !readInputBoxOption(options, "confirmType", false, 1175, text(&info.confirmType)) ||
        !readInputBoxOption(options, "inputType", false, 1182, text(&info.inputType)) ||
        !readInputBoxOption(options, "originX", false, 1190, number(&info.originX)) ||
        !readInputBoxOption(options, "originY", false, 1197, number(&info.originY)) ||
        !readInputBoxOption(options, "width", false, 1204, number(&info.width)) ||
        !readInputBoxOption(options, "height", false, 1211, number(&info.height))) {
        return false;
    }
    keel::EditBox::show(info);
    return true;
}
SE_BIND_FUNC_AT(JSB_showInputBox, kSource, 1224)

bool JSB_hideInputBox(se::State&) {
    keel::EditBox::hide();
    return true;
}
SE_BIND_FUNC(JSB_hideInputBox)

// Checked and ignored: the box places itself.
bool JSB_updateInputBoxRect(se::State& s) {
    const se::ValueArray& args = s.args();
    if (!argumentCountIs(args, 4, 1249)) {
        return false;
    }
    // Each check's message and reported line, indexed by argument position: x, y, width, height.
    static const struct {
        const char* message;
        int line;
    } kChecks[] = {{"x is invalid!", 1232}, {"y is invalid!", 1235}, {"width is invalid!", 1238},
                   {"height is invalid!", 1242}};
    // The first non-number argument ends the call. For example, (0, 0, '100', 50) reports 'width
    // is invalid!'.
    for (size_t i = 0; i < 4; ++i) {
        if (!args[i].isNumber()) {
            se::internal::reportPrecondition(kSource, kChecks[i].line, "JSB_updateInputBoxRect", "%s",
                                             kChecks[i].message);
            return false;
        }
    }
    return true;
}
SE_BIND_FUNC_AT(JSB_updateInputBoxRect, kSource, 1252)

// --- on the global object ---

bool JSBCore_platform(se::State& s) {
    s.rval().setInt32(keel::Application::getInstance()->getPlatform());
    return true;
}
SE_BIND_FUNC(JSBCore_platform)

bool JSBCore_os(se::State& s) {
    // A constant: it does not ask the Application, unlike __getPlatform and __getOSVersion.
    s.rval().setString("iOS");
    return true;
}
SE_BIND_FUNC(JSBCore_os)

bool JSBCore_getOSVersion(se::State& s) {
    s.rval().setString(keel::Application::getInstance()->getSystemVersion());
    return true;
}
SE_BIND_FUNC(JSBCore_getOSVersion)

const char* languageName(int language) {
    static const char* const kNames[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                         "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};
    // The language value indexes the table directly: 0 gives the first name, and anything below 0
    // or at 19 and above gives 'unknown'.
    return language >= 0 && language < 19 ? kNames[language] : "unknown";
}

bool JSBCore_getCurrentLanguage(se::State& s) {
    s.rval().setString(languageName(static_cast<int>(keel::Application::getInstance()->getCurrentLanguage())));
    return true;
}
SE_BIND_FUNC(JSBCore_getCurrentLanguage)

bool JSBCore_getCurrentLanguageCode(se::State& s) {
    s.rval().setString(keel::Application::getInstance()->getCurrentLanguageCode());
    return true;
}
SE_BIND_FUNC(JSBCore_getCurrentLanguageCode)

bool JSB_core_restartVM(se::State&) {
    keel::Application::getInstance()->restart();
    return true;
}
SE_BIND_FUNC(JSB_core_restartVM)

bool JSB_isObjectValid(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        // Reports through stderr with a fixed line instead of through se::internal::reportError.
        fprintf(stderr, "[ERROR] (%s, 678): Invalid number of arguments: %d. Expecting: 1\n", kSource,
                static_cast<int>(args.size()));
        fflush(stderr);
        return false;
    }
    void* nativeObject = nullptr;
    // Answers true only when the conversion leaves a non-null native pointer; the conversion's own
    // result is not used.
    seval_to_native_ptr(args[0], &nativeObject);
    s.rval().setBoolean(nativeObject != nullptr);
    return true;
}
SE_BIND_FUNC_AT(JSB_isObjectValid, kSource, 681)

bool JSB_closeWindow(se::State&) {
    // The application ends after the current frame; the call returns first.
    keel::Application::getInstance()->end();
    return true;
}
SE_BIND_FUNC(JSB_closeWindow)

bool js_performance_now(se::State& s) {
    const auto sinceStart = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    // Elapsed time since engine start is cut to whole microseconds and then scaled to
    // milliseconds. For example, 1,234,567,891 ns gives 1,234,567 us and 1234.567 ms.
    const auto micros = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart).count() / 1000;
    s.rval().setNumber(static_cast<double>(micros) * 0.001);
    return true;
}
SE_BIND_FUNC(js_performance_now)

} // namespace

std::shared_ptr<keel::ThreadPool> jsb_image_loading_pool() {
    return s_imageLoadingPool;
}

void jsb_set_image_loading_pool_factory(ImageLoadingPoolFactory factory) {
    s_imageLoadingPoolFactory = factory;
}

bool jsb_register_global_variables(se::Object* global) {
    constexpr int kImageLoadingThreads = 3;
    // Replaces any pool from an earlier registration, so each registration gets a fresh pool of
    // the fixed thread count.
    s_imageLoadingPool = s_imageLoadingPoolFactory != nullptr
                             ? s_imageLoadingPoolFactory(kImageLoadingThreads)
                             : keel::ThreadPool::newFixedThreadPool(kImageLoadingThreads);

    global->defineFunction("require", _SE(require));
    global->defineFunction("requireModule", _SE(moduleRequire));

    const se::Value jsbValue = jsb_namespace_object(global, "jsb");
    // jsbObj is kept referenced so it stays alive while native code uses it, until the
    // after-cleanup hook releases it.
    jsbObj = jsbValue.toObject();
    if (jsbObj != nullptr) {
        jsbObj->incRef(); // released at the cleanup
    }

    se::Class* glContextClass = se::Class::create("WebGLRenderingContext", global, nullptr, nullptr);
    if (glContextClass != nullptr) {
        glContextClass->install();
    }
    // Releases the gl object from an earlier registration before replacing it, so only one
    // reference is held at a time.
    releaseRecorded(glObj);
    glObj = se::Object::createObjectWithClass(glContextClass);
    if (glObj != nullptr) {
        global->setProperty("__gl", se::Value(glObj));
    }

    jsbObj->defineFunction("garbageCollect", _SE(jsc_garbageCollect));
    jsbObj->defineFunction("dumpNativePtrToSeObjectMap", _SE(jsc_dumpNativePtrToSeObjectMap));
    jsbObj->defineFunction("loadImage", _SE(js_loadImage));
    jsbObj->defineFunction("saveImageData", _SE(js_saveImageData));
    jsbObj->defineFunction("setDebugViewText", _SE(js_setDebugViewText));
    jsbObj->defineFunction("openDebugView", _SE(js_doNothing));
    jsbObj->defineFunction("disableBatchGLCommandsToNative", _SE(js_doNothing));
    jsbObj->defineFunction("openURL", _SE(JSB_openURL));
    jsbObj->defineFunction("copyTextToClipboard", _SE(JSB_copyTextToClipboard));
    jsbObj->defineFunction("setPreferredFramesPerSecond", _SE(JSB_setPreferredFramesPerSecond));
    jsbObj->defineFunction("showInputBox", _SE(JSB_showInputBox));
    jsbObj->defineFunction("hideInputBox", _SE(JSB_hideInputBox));
    jsbObj->defineFunction("updateInputBoxRect", _SE(JSB_updateInputBoxRect));

    global->defineFunction("__getPlatform", _SE(JSBCore_platform));
    global->defineFunction("__getOS", _SE(JSBCore_os));
    global->defineFunction("__getOSVersion", _SE(JSBCore_getOSVersion));
    global->defineFunction("__getCurrentLanguage", _SE(JSBCore_getCurrentLanguage));
    global->defineFunction("__getCurrentLanguageCode", _SE(JSBCore_getCurrentLanguageCode));
    global->defineFunction("__getVersion", _SE(js_doNothing));
    global->defineFunction("__restartVM", _SE(JSB_core_restartVM));
    global->defineFunction("__cleanScript", _SE(js_doNothing));
    global->defineFunction("__isObjectValid", _SE(JSB_isObjectValid));
    global->defineFunction("close", _SE(JSB_closeWindow));

    // The handle holds the plain object while its function is defined; after that, the global
    // property keeps it reachable.
    se::HandleObject performance(se::Object::createPlainObject());
    performance->defineFunction("now", _SE(js_performance_now));
    global->setProperty("performance", se::Value(performance.get()));

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addBeforeCleanupHook([] {
        // The pool's end waits for its queue: queued decodes must not run.
        jsb_image_loader_drop_queued_decodes();
        s_imageLoadingPool = nullptr;
        // The autorelease pool is cleared here before teardown, and again in the after-cleanup
        // hook.
        clearAutoreleasePool();
    });
    engine->addAfterCleanupHook([] {
        clearAutoreleasePool();
        jsb_clear_module_cache();
        jsb_image_loader_cleanup();
        // The recorded objects are released last, after the module cache and the image loader have
        // been cleared.
        releaseRecorded(jsbObj);
        releaseRecorded(glObj);
    });
    return true;
}

// Copies kl.Class.extend onto <namespaceName>.<className>. Any missing link in that chain, or an
// extend that is not a function, returns false and changes nothing.
bool jsb_set_extend_property(const char* namespaceName, const char* className) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value ns;
    se::Value kl;
    se::Value klClass;
    se::Value extend;
    se::Value cls;
    if (!global->getProperty(namespaceName, &ns) || !ns.isObject() || !global->getProperty("kl", &kl) ||
        !kl.isObject() || !kl.toObject()->getProperty("Class", &klClass) || !klClass.isObject() ||
        !klClass.toObject()->getProperty("extend", &extend) || !extend.isObject() ||
        !extend.toObject()->isFunction() || !ns.toObject()->getProperty(className, &cls) || !cls.isObject()) {
        return false;
    }
    // The result is whether setProperty succeeded.
    return cls.toObject()->setProperty("extend", extend);
}
