/*
 * Makes the services listed in the game folder's project.json and passes each lifecycle call on to
 * them. getInstance builds the one wrapper and fills its list through loadSDKClass. Each
 * application* method then walks that list through forward, in project.json order. Names the
 * ServiceClassRegistry lacks are logged and skipped, so their classes must be registered before
 * the list is loaded.
 */
#include "app/SDKWrapper.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/linux/FileUtilsLinux.h"

namespace keel {

SDKWrapper* SDKWrapper::getInstance() {
    // The lambda runs only on the first call, so the list is loaded once unless loadSDKClass is
    // called again.
    static SDKWrapper* wrapper = [] {
        auto* created = new SDKWrapper();
        created->loadSDKClass();
        return created;
    }();
    return wrapper;
}

void SDKWrapper::loadSDKClass() {
    // Cleared first so a repeated load replaces the services rather than adding to them.
    _sdkClasses.clear();
    // Only the Linux file utilities give a bundle root; with any other FileUtils the file is
    // looked for in the working directory.
    auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
    const std::string path = (files != nullptr ? files->getBundleRoot() : std::string("./")) + "project.json";
    const std::string text = FileUtils::getInstance()->getStringFromFile(path);
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (text.empty() || document.HasParseError() || !document.IsObject()) {
        return;
    }
    auto list = document.FindMember("serviceClassPath");
    if (list == document.MemberEnd() || !list->value.IsArray()) {
        return;
    }
    rapidjson::StringBuffer listText;
    rapidjson::Writer<rapidjson::StringBuffer> writer(listText);
    list->value.Accept(writer);
    keel::log("%s", listText.GetString());

    for (const auto& entry : list->value.GetArray()) {
        if (!entry.IsString()) {
            continue;
        }
        const std::string classPath(entry.GetString(), entry.GetStringLength());
        // find_last_of gives npos when there is no dot, and npos + 1 wraps to 0. So
        // "a.b.LifecycleLogService" yields "LifecycleLogService", and an entry with no dot is used
        // whole.
        const std::string className = classPath.substr(classPath.find_last_of('.') + 1);
        keel::log("%s", className.c_str());
        std::unique_ptr<ServiceClass> instance = ServiceClassRegistry::instance().create(className);
        if (instance == nullptr) {
            keel::log("NSException");
            keel::log("service class %s not found", className.c_str());
            continue;
        }
        keel::log("%s", instance->describe().c_str());
        _sdkClasses.push_back(std::move(instance));
    }
}

template <typename Call>
void SDKWrapper::forward(Call call) {
    for (const auto& service : _sdkClasses) {
        call(service.get());
    }
}

void SDKWrapper::applicationDidFinishLaunching() {
    forward([](ServiceClass* s) { s->applicationDidFinishLaunching(); });
}

void SDKWrapper::applicationDidBecomeActive() {
    forward([](ServiceClass* s) { s->applicationDidBecomeActive(); });
}

void SDKWrapper::applicationWillResignActive() {
    forward([](ServiceClass* s) { s->applicationWillResignActive(); });
}

void SDKWrapper::applicationDidEnterBackground() {
    forward([](ServiceClass* s) { s->applicationDidEnterBackground(); });
}

void SDKWrapper::applicationWillEnterForeground() {
    forward([](ServiceClass* s) { s->applicationWillEnterForeground(); });
}

void SDKWrapper::applicationWillTerminate() {
    forward([](ServiceClass* s) { s->applicationWillTerminate(); });
}

} // namespace keel
