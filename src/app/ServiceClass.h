#pragma once

// A platform service that hears about the app's lifecycle. The game folder's
// "project.json" lists the services to make under "serviceClassPath"; they
// come from this registry of native classes, never from a symbol lookup.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace keel {

class ServiceClass {
public:
    virtual ~ServiceClass() = default;

    // A service overrides the calls it wants; the others do nothing.
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}

    // How the instance shows in the log.
    virtual std::string describe() const = 0;
};

class ServiceClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<ServiceClass>()>;

    static ServiceClassRegistry& instance();

    void registerClass(const std::string& name, Factory factory);
    // Null when no class of that name is registered.
    std::unique_ptr<ServiceClass> create(const std::string& name) const;

private:
    ServiceClassRegistry() = default;

    std::map<std::string, Factory> _factories;
};

// The services Keel itself offers.
void registerBuiltinServiceClasses();

} // namespace keel
