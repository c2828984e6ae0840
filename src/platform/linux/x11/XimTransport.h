#pragma once

// XIM packets over the X transport: a packet of up to 20 bytes travels in
// one client message, a longer one in a run of them (_XIM_MOREDATA parts,
// then the _XIM_PROTOCOL one) or in a property that a 32-bit client message
// names with its length. Which one the client uses follows the transport
// version the server answered the connection with. This is the framing
// alone; the client makes the X requests.
//
// What arrives is outside input: any program may send the client's window
// client messages or set its properties. A run of parts is bounded, and a
// property message's claimed length is checked against the property's
// bytes, never trusted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/x11/XimProtocol.h"

namespace keel {

class XimTransport {
public:
    static constexpr size_t kPartBytes = 20;
    // The most a packet may take; a longer run of parts or property is
    // dropped whole.
    static constexpr size_t kLargestPacket = 4u << 20;

    using Part = std::array<uint8_t, kPartBytes>;

    // How a packet goes to the server.
    enum class Carrier { OneMessage, Parts, Property };

    // The transport version the server answered with (and its boundary,
    // the largest packet it takes in parts, for version 0.2).
    void setVersion(uint32_t major, uint32_t minor, uint32_t boundary);
    Carrier carrierFor(size_t packetSize) const;

    // A packet in parts of 20 bytes, the last padded with zeros.
    static std::vector<Part> split(const xim::Packet& packet);

    // A format-8 message's 20 bytes: `more` for _XIM_MOREDATA. The packet,
    // once the last part came; nothing before, or when the run's bytes
    // do not hold the packet its header claims.
    std::optional<xim::Packet> addPart(const uint8_t* bytes, bool more);

    // A property a format-32 message named, which it claims holds a packet
    // of `claimed` bytes: the packet (the claimed bytes, which must hold
    // the whole packet), and how many bytes of the property it took.
    struct PropertyPacket {
        xim::Packet packet;
        size_t used = 0;
    };
    static std::optional<PropertyPacket> fromProperty(uint32_t claimed, const uint8_t* value, size_t size);

private:
    // The packet without the padding after it; nothing when the bytes are
    // fewer than its header claims.
    static std::optional<xim::Packet> trimmed(const uint8_t* bytes, size_t size);

    uint32_t _major = 0;
    uint32_t _minor = 0;
    uint32_t _boundary = 0;
    std::vector<uint8_t> _parts;
    // A run that went past the largest packet: its parts are dropped up to
    // its last one.
    bool _overlong = false;
};

} // namespace keel
