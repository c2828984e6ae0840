#pragma once

#include <string>

#include "platform/Application.h"

// The application of a Keel game: every start of the scripts sets the key,
// the file delegate and the exception report, registers the modules and
// runs "jsb-adapter/jsb-builtin.js" and "main.js".
class AppDelegate : public keel::Application {
public:
    // The script-decryption key comes from the settings, never from the build.
    AppDelegate(int width, int height, std::string xxteaKey);
    // Ends the audio engine first: its callbacks hold script values, which
    // must go while the script engine still exists.
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    std::string _xxteaKey;
};
