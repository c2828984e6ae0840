/*
 * Hands each sandbox provider its configured outcomes from one settings object, which also resets
 * each provider's record.
 */
#include "platform/linux/services/ServiceSandboxes.h"

namespace keel {

void configureServiceSandboxes(const ServiceSandboxSettings& settings) {
    AdNetworkSandbox::instance().configure(settings.ads);
    StoreSandbox::instance().configure(settings.store);
    GameCenterSandbox::instance().configure(settings.gameCenter);
}

} // namespace keel
