#pragma once

// A probe of whether the network can be reached from this device, and how.

#include <sys/socket.h>

#include <cstdint>

#include "base/Ref.h"

namespace keel {

class Reachability : public Ref {
public:
    // What the probe reads: the flags of the platform's reachability service.
    enum Flags : uint32_t {
        kTransientConnection = 1u << 0,
        kReachable = 1u << 1,
        kConnectionRequired = 1u << 2,
        kConnectionOnTraffic = 1u << 3,
        kInterventionRequired = 1u << 4,
        kConnectionOnDemand = 1u << 5,
        kIsLocalAddress = 1u << 16,
        kIsDirect = 1u << 17,
        kIsWWAN = 1u << 18,
    };

    // Network type codes of getStatus.
    static constexpr int kNotReachable = 0;
    static constexpr int kReachableViaWiFi = 1;
    static constexpr int kReachableViaWWAN = 2;

    // A probe for the address (IPv4 or IPv6), autoreleased; null for an
    // address the probe cannot watch.
    static Reachability* createWithAddress(const sockaddr* address);
    // A probe for the zero IPv4 address: the internet at large.
    static Reachability* createForInternet();

    // 0 not reachable, 1 reachable over a local network, 2 over cellular.
    int getStatus() const;
    // False when the flags cannot be read.
    bool getFlags(uint32_t* flags) const;

    // The status the flags stand for.
    static int statusForFlags(uint32_t flags);

private:
    Reachability() = default;
};

} // namespace keel
