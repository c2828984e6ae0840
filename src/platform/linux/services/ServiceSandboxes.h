#pragma once

// The outcomes the sandbox providers of the ad network, the store and the
// player sign-in give, as the settings file sets them.

#include "platform/linux/services/AdNetworkSandbox.h"
#include "platform/linux/services/GameCenterSandbox.h"
#include "platform/linux/services/StoreSandbox.h"

namespace keel {

struct ServiceSandboxSettings {
    AdNetworkSandbox::Config ads;
    StoreSandbox::Config store;
    GameCenterSandbox::Config gameCenter;
};

// Gives each provider its outcomes (and starts its record again).
void configureServiceSandboxes(const ServiceSandboxSettings& settings);

} // namespace keel
