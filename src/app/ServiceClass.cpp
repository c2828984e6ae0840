/*
 * Keeps the name-to-factory table from which the app's services are made, plus one built-in
 * service that only logs. registerBuiltinServiceClasses adds that service to the table, and create
 * calls a factory to make a fresh instance by name.
 */
#include "app/ServiceClass.h"

#include <cstdint>

#include "base/EventDispatcher.h"
#include "base/Log.h"

namespace keel {

ServiceClassRegistry& ServiceClassRegistry::instance() {
    static ServiceClassRegistry registry;
    return registry;
}

void ServiceClassRegistry::registerClass(const std::string& name, Factory factory) {
    // A second registration under the same name replaces the first factory.
    _factories[name] = std::move(factory);
}

std::unique_ptr<ServiceClass> ServiceClassRegistry::create(const std::string& name) const {
    auto it = _factories.find(name);
    // Each call runs the factory again, so every create returns a new instance.
    return it != _factories.end() ? it->second() : nullptr;
}

namespace {

// Logs every lifecycle call it gets and the native pause and resume events:
// a way to see the order in which the app hears of them.
class LifecycleLogService : public ServiceClass {
public:
    LifecycleLogService() {
        for (const char* name : {"event_on_pause", "event_on_resume"}) {
            // Each listener's id is kept under its event name so the destructor can hand both back
            // to removeCustomEventListener.
            _listeners[name] = EventDispatcher::addCustomEventListener(
                name, [](const CustomEvent& event) { keel::log("[LifecycleLog] %s", event.name.c_str()); });
        }
    }
    ~LifecycleLogService() override {
        for (const auto& listener : _listeners) {
            EventDispatcher::removeCustomEventListener(listener.first, listener.second);
        }
    }
    void applicationDidFinishLaunching() override { keel::log("[LifecycleLog] applicationDidFinishLaunching"); }
    void applicationDidBecomeActive() override { keel::log("[LifecycleLog] applicationDidBecomeActive"); }
    void applicationWillResignActive() override { keel::log("[LifecycleLog] applicationWillResignActive"); }
    void applicationDidEnterBackground() override { keel::log("[LifecycleLog] applicationDidEnterBackground"); }
    void applicationWillEnterForeground() override { keel::log("[LifecycleLog] applicationWillEnterForeground"); }
    void applicationWillTerminate() override { keel::log("[LifecycleLog] applicationWillTerminate"); }
    std::string describe() const override { return "<LifecycleLogService>"; }

private:
    std::map<std::string, uint32_t> _listeners;
};

} // namespace

// Must run before SDKWrapper loads project.json, or an entry naming LifecycleLogService is logged
// as not found.
void registerBuiltinServiceClasses() {
    ServiceClassRegistry::instance().registerClass("LifecycleLogService",
                                                   [] { return std::make_unique<LifecycleLogService>(); });
}

} // namespace keel
