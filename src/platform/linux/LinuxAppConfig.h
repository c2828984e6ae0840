#pragma once

#include <string>

namespace keel {

// How the Linux desktop stands in for the device: set by `main` from the
// command line and settings before the application is made.
struct LinuxAppConfig {
    // No window: draw offscreen (also when no display is available).
    bool headless = true;
    // Pixels per view point.
    float contentScale = 1.0f;
    // Report a tablet instead of a phone.
    bool padIdiom = false;
    std::string windowTitle = "Keel Game";
    // The system version the scripts see; empty means the kernel release.
    std::string systemVersion;

    static LinuxAppConfig& current();
};

} // namespace keel
