#pragma once

// The XIM tests' fake server writes its packets with this.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/x11/XimProtocol.h"

namespace xim_test {

// A server's packet, little endian, as a server writes it: the header's
// length counts the padded body unless a case claims another.
class ServerPacket {
public:
    explicit ServerPacket(uint8_t opcode) : _bytes{opcode, 0, 0, 0} {}

    ServerPacket& u8(uint8_t value) {
        _bytes.push_back(value);
        return *this;
    }
    ServerPacket& u16(uint16_t value) { return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8)); }
    ServerPacket& u32(uint32_t value) {
        return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
    }
    ServerPacket& text(const std::string& bytes) {
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ServerPacket& bytes(const std::vector<uint8_t>& bytes) {
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Zeros up to the next multiple of 4.
    ServerPacket& pad() {
        while (_bytes.size() % 4 != 0) {
            _bytes.push_back(0);
        }
        return *this;
    }
    // An attribute of XIM_OPEN_REPLY: id, type, name, padded.
    ServerPacket& attribute(uint16_t id, const std::string& name) {
        u16(id).u16(0).u16(static_cast<uint16_t>(name.size())).text(name);
        // The list starts on a 4-byte boundary: padding the packet pads the name.
        return pad();
    }

    keel::xim::Packet done() {
        pad();
        return claiming(static_cast<uint16_t>((_bytes.size() - 4) / 4));
    }
    // The header claims `words` 4-byte units of body, whatever follows it.
    keel::xim::Packet claiming(uint16_t words) {
        keel::xim::Packet packet = _bytes;
        packet[2] = static_cast<uint8_t>(words);
        packet[3] = static_cast<uint8_t>(words >> 8);
        return packet;
    }

private:
    keel::xim::Packet _bytes;
};

} // namespace xim_test
