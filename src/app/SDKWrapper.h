#pragma once

// Makes the service classes the game folder's "project.json" lists under
// "serviceClassPath" (the part after the last "." of each entry names the
// class) and passes each lifecycle call on to every one of them, in order.

#include <memory>
#include <string>
#include <vector>

#include "app/ServiceClass.h"

namespace keel {

class SDKWrapper {
public:
    static SDKWrapper* getInstance();

    // Reads "project.json" of the game folder; a missing or malformed file
    // leaves no services.
    void loadSDKClass();
    const std::vector<std::unique_ptr<ServiceClass>>& getSdkClasses() const { return _sdkClasses; }

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();

private:
    SDKWrapper() = default;
    template <typename Call>
    void forward(Call call);

    std::vector<std::unique_ptr<ServiceClass>> _sdkClasses;
};

} // namespace keel
