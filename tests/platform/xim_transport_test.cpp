// XIM packets over X client messages and properties. Any program may send
// the client's window messages or set its properties: a run of parts is
// bounded, and a property's claimed length is checked against its bytes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/XimTransport.h"

using keel::XimTransport;
namespace xim = keel::xim;

namespace {

// A packet of `size` bytes (a multiple of 4) whose header says so, its body
// counting up so that a misplaced byte shows.
xim::Packet packetOf(size_t size) {
    xim::Packet packet(size);
    packet[0] = xim::kCommit;
    packet[2] = static_cast<uint8_t>((size - 4) / 4);
    packet[3] = static_cast<uint8_t>((size - 4) / 4 >> 8);
    for (size_t i = 4; i < size; ++i) {
        packet[i] = static_cast<uint8_t>(i);
    }
    return packet;
}

xim::Packet joined(const xim::Packet& first, const xim::Packet& second) {
    xim::Packet both = first;
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

} // namespace

// Each case hands fromProperty a claimed length with the property's bytes. It gets back either
// nothing, or the packet with the count of bytes used. The used count can exceed the packet when
// claimed padding follows it.
TEST(XimTransport, PropertyPacketsHoldWhatTheyClaim) {
    // Twelve bytes whose header gives a body of (12 - 4) / 4 = 2 words, so the header itself
    // accounts for exactly these 12 bytes.
    const xim::Packet packet = packetOf(12);
    // The header still accounts for only 12 bytes, but the case claims the whole resized length,
    // so only the claim's size against kLargestPacket can refuse it.
    xim::Packet huge = packetOf(12);
    huge.resize(XimTransport::kLargestPacket + 4);
    // read is the expected packet, or nullopt when the property must be refused; used only matters
    // when something is read.
    struct Case {
        const char* name;
        uint32_t claimed;
        xim::Packet property;
        std::optional<xim::Packet> read;
        size_t used;
    };
    // Claiming 8 refuses the packet even though the property holds 12, because the header says 12.
    // Claiming 16 over a 12-byte packet plus 4 zero bytes yields the 12-byte packet with used 16.
    const std::vector<Case> cases = {
        {"claimed is the property's size", 12, packet, packet, 12},
        {"claimed beyond the property's size", 16, packet, std::nullopt, 0},
        {"claimed beyond the property's size by far", 0xffffffff, packet, std::nullopt, 0},
        {"claimed short of the packet's header length", 8, packet, std::nullopt, 0},
        {"claimed shorter than a header", 3, packet, std::nullopt, 0},
        {"claimed nothing", 0, packet, std::nullopt, 0},
        {"a property shorter than a header", 3, xim::Packet{xim::kSync, 0, 0}, std::nullopt, 0},
        // The server appended its next packet before this one was read.
        {"bytes after the claimed ones", 12, joined(packet, packetOf(8)), packet, 12},
        // Padding after the packet within the claimed bytes is taken with it.
        {"claimed bytes past the packet", 16, joined(packet, xim::Packet(4, 0)), packet, 16},
        {"claimed beyond the largest packet", static_cast<uint32_t>(huge.size()), huge, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<XimTransport::PropertyPacket> read =
            XimTransport::fromProperty(c.claimed, c.property.data(), c.property.size());
        // Presence must agree before the contents are compared, so that a refused read is never
        // dereferenced.
        ASSERT_EQ(c.read.has_value(), read.has_value());
        if (read) {
            EXPECT_EQ(*c.read, read->packet);
            EXPECT_EQ(c.used, read->used);
        }
    }
}

TEST(XimTransport, APropertyWithTwoPacketsReadsBothInTurn) {
    const xim::Packet first = packetOf(12);
    const xim::Packet second = packetOf(24);
    const xim::Packet property = joined(first, second);
    const auto one = XimTransport::fromProperty(12, property.data(), property.size());
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(first, one->packet);
    // The second read starts at the first one's used count, 12, over the remaining 24 bytes, as a
    // caller stepping through a property would.
    const auto two = XimTransport::fromProperty(24, property.data() + one->used, property.size() - one->used);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(second, two->packet);
}

TEST(XimTransport, APacketInOneMessageLosesItsPadding) {
    XimTransport transport;
    const xim::Packet packet = packetOf(12);
    // A 12-byte packet fits one 20-byte part, padded with 8 zeros that the header's length then
    // cuts away.
    const std::vector<XimTransport::Part> parts = XimTransport::split(packet);
    ASSERT_EQ(1u, parts.size());
    // false marks this part as the run's last, so the packet comes back at once.
    EXPECT_EQ(packet, transport.addPart(parts[0].data(), false));
}

TEST(XimTransport, ARunOfPartsIsOnePacketOnceTheLastCame) {
    XimTransport transport;
    const xim::Packet packet = packetOf(52);
    // 52 bytes need ceil(52 / 20) = 3 parts: two full ones and a third with 12 bytes and 8 of
    // padding.
    const std::vector<XimTransport::Part> parts = XimTransport::split(packet);
    ASSERT_EQ(3u, parts.size());
    // While more parts are flagged to follow, addPart keeps the bytes and returns nothing.
    EXPECT_FALSE(transport.addPart(parts[0].data(), true).has_value());
    EXPECT_FALSE(transport.addPart(parts[1].data(), true).has_value());
    EXPECT_EQ(packet, transport.addPart(parts[2].data(), false));
    // The next run starts afresh.
    const xim::Packet next = packetOf(8);
    // A single-part packet read whole here shows that the finished run left no bytes behind.
    EXPECT_EQ(next, transport.addPart(XimTransport::split(next)[0].data(), false));
}

TEST(XimTransport, ARunShorterThanItsHeaderClaimsIsNoPacket) {
    XimTransport transport;
    // Claims 100 bytes; two parts bring 40.
    const std::vector<XimTransport::Part> parts = XimTransport::split(packetOf(100));
    EXPECT_FALSE(transport.addPart(parts[0].data(), true).has_value());
    // The run ends after 40 bytes against the header's 100, so nothing is returned and the partial
    // run is discarded.
    EXPECT_FALSE(transport.addPart(parts[1].data(), false).has_value());
    const xim::Packet next = packetOf(16);
    // The next packet reads whole, so the short run left nothing that would be glued onto it.
    EXPECT_EQ(next, transport.addPart(XimTransport::split(next)[0].data(), false));
}

TEST(XimTransport, AnOverlongRunIsDroppedWholeAndTheNextIsRead) {
    XimTransport transport;
    // Its first part is a whole packet: only the run's length drops it.
    const XimTransport::Part head = XimTransport::split(packetOf(8))[0];
    // A value-initialised part, all zeros.
    const XimTransport::Part filler{};
    EXPECT_FALSE(transport.addPart(head.data(), true).has_value());
    // The head plus parts - 1 fillers flagged to continue, then one more filler flagged last, make
    // parts + 1 parts in all. That is at least kLargestPacket + 20 bytes, past the largest packet.
    const size_t parts = XimTransport::kLargestPacket / XimTransport::kPartBytes + 1;
    for (size_t i = 1; i < parts; ++i) {
        // ASSERT stops the loop at the first part that unexpectedly yields a packet.
        ASSERT_FALSE(transport.addPart(filler.data(), true).has_value());
    }
    // Even the closing part yields nothing: the whole run is dropped, not just its tail.
    EXPECT_FALSE(transport.addPart(filler.data(), false).has_value());

    const xim::Packet next = packetOf(28);
    // 28 bytes split into two parts, so this also checks that a multi-part run reads correctly
    // after the dropped one.
    const std::vector<XimTransport::Part> nextParts = XimTransport::split(next);
    EXPECT_FALSE(transport.addPart(nextParts[0].data(), true).has_value());
    EXPECT_EQ(next, transport.addPart(nextParts[1].data(), false));
}

TEST(XimTransport, SplitsIntoPartsOfTwentyBytesPaddedWithZeros) {
    struct Case {
        size_t size;
        size_t parts;
    };
    // The part count is ceil(size / 20). For example 24 bytes make 2 parts and 44 make 3, while an
    // empty packet makes none.
    for (const Case c : {Case{0, 0}, Case{4, 1}, Case{20, 1}, Case{24, 2}, Case{40, 2}, Case{44, 3}}) {
        SCOPED_TRACE(c.size);
        xim::Packet packet(c.size);
        for (size_t i = 0; i < c.size; ++i) {
            // Bytes start from 1 so that no packet byte can be mistaken for the zero padding.
            packet[i] = static_cast<uint8_t>(i + 1);
        }
        const std::vector<XimTransport::Part> parts = XimTransport::split(packet);
        ASSERT_EQ(c.parts, parts.size());
        xim::Packet rejoined;
        for (const XimTransport::Part& part : parts) {
            rejoined.insert(rejoined.end(), part.begin(), part.end());
        }
        xim::Packet expected = packet;
        // The parts joined must equal the packet zero-padded to a whole number of parts, e.g. 24
        // bytes to 40.
        expected.resize(c.parts * XimTransport::kPartBytes, 0);
        EXPECT_EQ(expected, rejoined);
    }
}

TEST(XimTransport, TheCarrierFollowsTheServersTransportVersion) {
    using Carrier = XimTransport::Carrier;
    struct Case {
        uint32_t minor;
        uint32_t boundary;
        size_t size;
        Carrier carrier;
    };
    // A packet of 20 bytes or fewer goes in one message under every version. With minor 2 the
    // boundary is inclusive: 100 bytes still go as parts, 104 as a property. A boundary of 0 sends
    // every longer packet as a property.
    const std::vector<Case> cases = {
        // 0.0: one message, else a property.
        {0, 0, 20, Carrier::OneMessage},
        {0, 0, 24, Carrier::Property},
        {0, 1000, 24, Carrier::Property},
        // 0.1: one message, else parts, however long.
        {1, 0, 20, Carrier::OneMessage},
        {1, 0, 24, Carrier::Parts},
        {1, 0, 100000, Carrier::Parts},
        // 0.2: parts up to its boundary, a property past it.
        {2, 100, 20, Carrier::OneMessage},
        {2, 100, 24, Carrier::Parts},
        {2, 100, 100, Carrier::Parts},
        {2, 100, 104, Carrier::Property},
        {2, 0, 24, Carrier::Property},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("0." + std::to_string(c.minor) + " boundary " + std::to_string(c.boundary) + " size " +
                     std::to_string(c.size));
        // A fresh transport per case, so no version set by an earlier case carries over.
        XimTransport transport;
        transport.setVersion(0, c.minor, c.boundary);
        EXPECT_EQ(c.carrier, transport.carrierFor(c.size));
    }
    // Before the server answered: version 0.0.
    EXPECT_EQ(Carrier::Property, XimTransport().carrierFor(24));
}
