// keel::Reachability on Linux: the flags come from the machine's network
// interfaces (or the network type the settings give).

#include <netinet/in.h>

#include <cstring>
#include <new>

#include "platform/Reachability.h"
#include "platform/linux/DeviceLinux.h"

namespace keel {

// The address is not kept: every probe reads the same machine-wide flags through getFlags,
// whatever address it was made for.
Reachability* Reachability::createWithAddress(const sockaddr* address) {
    // A null address or a family other than IPv4 or IPv6 gives null, as does a failed allocation.
    if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) {
        return nullptr;
    }
    auto* probe = new (std::nothrow) Reachability();
    if (probe != nullptr) {
        probe->autorelease();
    }
    return probe;
}

// This only has to pass the family check in createWithAddress; its bytes are never read.
Reachability* Reachability::createForInternet() {
    sockaddr_in zero;
    memset(&zero, 0, sizeof(zero));
    zero.sin_family = AF_INET;
    return createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

bool Reachability::getFlags(uint32_t* flags) const {
    return DeviceLinux::readReachabilityFlags(flags);
}

int Reachability::getStatus() const {
    uint32_t flags = 0;
    // Flags that cannot be read count as not reachable.
    return getFlags(&flags) ? statusForFlags(flags) : kNotReachable;
}

// The order decides: no reachable bit wins over everything, and WWAN wins over a required
// connection. For example, kReachable | kConnectionRequired | kConnectionOnDemand without
// kInterventionRequired gives kReachableViaWiFi, while adding kInterventionRequired gives
// kNotReachable.
int Reachability::statusForFlags(uint32_t flags) {
    if ((flags & kReachable) == 0) {
        return kNotReachable;
    }
    if ((flags & kIsWWAN) != 0) {
        return kReachableViaWWAN;
    }
    if ((flags & kConnectionRequired) != 0) {
        const bool automatic = (flags & (kConnectionOnTraffic | kConnectionOnDemand)) != 0;
        return automatic && (flags & kInterventionRequired) == 0 ? kReachableViaWiFi : kNotReachable;
    }
    return kReachableViaWiFi;
}

} // namespace keel
