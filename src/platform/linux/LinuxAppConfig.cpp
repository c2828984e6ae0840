/*
 * One process-wide config, made on first use and shared by reference.
 */
#include "platform/linux/LinuxAppConfig.h"

namespace keel {

LinuxAppConfig& LinuxAppConfig::current() {
    static LinuxAppConfig config;
    return config;
}

} // namespace keel
