#pragma once

// What the runtime takes from outside the game folder: the secrets that must
// never be in the source tree (script-decryption key, attribution token) and
// what stands in for the device and the platform services. They come from a
// JSON settings file (--settings) and from the environment, which wins:
// KEEL_XXTEA_KEY and KEEL_ATTRIBUTION_TOKEN.
//
// {
//   "xxteaKey": "...", "attributionToken": "...",
//   "device": {
//     "idiom": "phone" | "pad", "systemVersion": "15.6", "rotation": 0,
//     "model": "iPhone14,2",
//     "safeArea": {"top": 47, "left": 0, "bottom": 34, "right": 0},
//     "batteryLevel": 0.5, "networkType": "none" | "wifi" | "cellular",
//     "motion": {"deviceMotion": true, "userAcceleration": [x, y, z],
//                "gravity": [x, y, z], "rotationRate": [x, y, z],
//                "acceleration": [x, y, z]},
//     "keyboardScript": ["type:abc", "compose:..", "commit", "confirm",
//                        "return", "tap", "dismiss"]
//   },
//   "services": {...}   (the sandbox outcomes: see SettingsServices.h)
// }

#include <string>

#include "platform/linux/DeviceLinux.h"
#include "platform/linux/services/ServiceSandboxes.h"

namespace keel {

struct Settings {
    std::string xxteaKey;
    std::string attributionToken;
    bool padIdiom = false;
    std::string systemVersion;
    int rotation = 0;
    // The other device values (model, safe area, battery, network, motion,
    // the test keyboard).
    DeviceSettings device;
    // What the ad network, the store and the player sign-in answer.
    ServiceSandboxSettings services;

    // Reads the file (when a path is given) and then the environment. False
    // with a one-line reason when the file cannot be read or is not valid.
    static bool load(const std::string& path, Settings* settings, std::string* error);
};

} // namespace keel
