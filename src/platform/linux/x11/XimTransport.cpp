/*
 * Frames XIM packets for the X transport. carrierFor picks how an outgoing packet travels, from
 * its size and the version given to setVersion. split cuts an outgoing packet into zero-padded
 * 20-byte parts. Incoming bytes are rebuilt either by addPart, which gathers a run of parts across
 * calls in _parts, or by fromProperty. Both incoming paths end in trimmed, which keeps only the
 * length the packet's header gives.
 */
#include "platform/linux/x11/XimTransport.h"

#include <algorithm>

namespace keel {

void XimTransport::setVersion(uint32_t major, uint32_t minor, uint32_t boundary) {
    _major = major;
    _minor = minor;
    _boundary = boundary;
}

XimTransport::Carrier XimTransport::carrierFor(size_t packetSize) const {
    // Up to 20 bytes fit one message. With minor 2 and boundary 100, a 60-byte packet goes in
    // Parts and a 200-byte one in a Property; with minor 0, anything over 20 bytes goes in a
    // Property.
    if (packetSize <= kPartBytes) {
        return Carrier::OneMessage;
    }
    // Version x.0 takes longer packets only in properties, x.1 only in
    // parts, x.2 in parts up to its boundary.
    if (_minor == 1 || (_minor == 2 && packetSize <= _boundary)) {
        return Carrier::Parts;
    }
    return Carrier::Property;
}

std::vector<XimTransport::Part> XimTransport::split(const xim::Packet& packet) {
    std::vector<Part> parts;
    for (size_t at = 0; at < packet.size(); at += kPartBytes) {
        Part part{};
        // A 45-byte packet gives parts at 0, 20 and 40; the last copies 5 bytes and keeps 15 zeros
        // from Part{}. An empty packet gives no parts.
        const size_t count = std::min(kPartBytes, packet.size() - at);
        std::copy_n(packet.begin() + static_cast<ptrdiff_t>(at), count, part.begin());
        parts.push_back(part);
    }
    return parts;
}

std::optional<xim::Packet> XimTransport::addPart(const uint8_t* bytes, bool more) {
    if (!_overlong) {
        // bytes must point to kPartBytes readable bytes. Once the run passes kLargestPacket, the
        // buffer is freed and later parts are ignored until the final one, which then yields
        // nothing.
        _parts.insert(_parts.end(), bytes, bytes + kPartBytes);
        if (_parts.size() > kLargestPacket) {
            _overlong = true;
            _parts.clear();
            _parts.shrink_to_fit();
        }
    }
    if (more) {
        return std::nullopt;
    }
    std::optional<xim::Packet> packet;
    if (!_overlong) {
        packet = trimmed(_parts.data(), _parts.size());
    }
    // State is reset after every final part, whether or not a packet came out, so the next run
    // starts empty.
    _parts.clear();
    _overlong = false;
    return packet;
}

std::optional<XimTransport::PropertyPacket> XimTransport::fromProperty(uint32_t claimed, const uint8_t* value,
                                                                       size_t size) {
    // Both bounds are checked before any read, so at most claimed bytes of value are looked at,
    // and used is always claimed.
    if (claimed > size || claimed > kLargestPacket) {
        return std::nullopt;
    }
    std::optional<xim::Packet> packet = trimmed(value, claimed);
    if (!packet) {
        return std::nullopt;
    }
    return PropertyPacket{std::move(*packet), claimed};
}

std::optional<xim::Packet> XimTransport::trimmed(const uint8_t* bytes, size_t size) {
    const size_t length = xim::packetLength(bytes, size);
    if (length == 0 || length > size) {
        return std::nullopt;
    }
    return xim::Packet(bytes, bytes + length);
}

} // namespace keel
