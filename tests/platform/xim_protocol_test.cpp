// The XIM messages the client writes and the server's it reads. What a
// server sends is outside input: every length in it is checked against the
// bytes that arrived, and a packet that claims more than it holds is none.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/XimProtocol.h"
#include "xim_server_packet.h"

namespace xim = keel::xim;
using xim_test::ServerPacket;

namespace {


// Passes the packet's vector size as the byte count, so a header that claims more body than the
// vector holds is measured against the bytes that really arrived.
std::optional<xim::ServerMessage> read(const xim::Packet& packet) {
    return xim::readMessage(packet.data(), packet.size());
}

// Each field gets its own value, including a release type, negative coordinates and a state with
// high bits set, so a round trip that drops, swaps, truncates or loses the sign of any field fails
// the comparison.
xcb_key_press_event_t sampleKey() {
    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_RELEASE;
    key.detail = 38;
    key.sequence = 0x1234;
    key.time = 0x89abcdef;
    key.root = 0x101;
    key.event = 0x400001;
    key.child = 0x400002;
    key.root_x = -5;
    key.root_y = 1200;
    key.event_x = -300;
    key.event_y = 7;
    key.state = 0x2005;
    key.same_screen = 1;
    return key;
}

// Compares field by field because the C struct has no equality operator, and comparing its raw
// bytes would include padding.
void expectSameKey(const xcb_key_press_event_t& expected, const xcb_key_press_event_t& actual) {
    EXPECT_EQ(expected.response_type, actual.response_type);
    EXPECT_EQ(expected.detail, actual.detail);
    EXPECT_EQ(expected.sequence, actual.sequence);
    EXPECT_EQ(expected.time, actual.time);
    EXPECT_EQ(expected.root, actual.root);
    EXPECT_EQ(expected.event, actual.event);
    EXPECT_EQ(expected.child, actual.child);
    EXPECT_EQ(expected.root_x, actual.root_x);
    EXPECT_EQ(expected.root_y, actual.root_y);
    EXPECT_EQ(expected.event_x, actual.event_x);
    EXPECT_EQ(expected.event_y, actual.event_y);
    EXPECT_EQ(expected.state, actual.state);
    EXPECT_EQ(expected.same_screen, actual.same_screen);
}

// One well-formed server packet, a name for SCOPED_TRACE, and the checks for what it decodes to.
struct ReadCase {
    const char* name;
    xim::Packet packet;
    // What the message read holds.
    std::function<void(const xim::ServerMessage&)> expect;
};

} // namespace

TEST(XimProtocol, ReadsWellFormedServerMessages) {
    const std::vector<ReadCase> cases = {
        {"connect reply", ServerPacket(xim::kConnectReply).u16(1).u16(0).done(),
         [](const xim::ServerMessage& m) { EXPECT_EQ(xim::kConnectReply, m.opcode); }},
        {"open reply: names of every padding",
         ServerPacket(xim::kOpenReply)
             .u16(3)
             .u16(24) // "queryInputStyle": 6 + 15 + 3 of padding
             .attribute(1, "queryInputStyle")
             .u16(16 + 20) // "inputStyle" takes no padding, "clientWindow" 2
             .u16(0)
             .attribute(10, "inputStyle")
             .attribute(11, "clientWindow")
             .done(),
         [](const xim::ServerMessage& m) {
             EXPECT_EQ(3, m.imid);
             ASSERT_EQ(1u, m.imAttributes.size());
             EXPECT_EQ("queryInputStyle", m.imAttributes[0].name);
             EXPECT_EQ(1, m.imAttributes[0].id);
             ASSERT_EQ(2u, m.icAttributes.size());
             EXPECT_EQ("inputStyle", m.icAttributes[0].name);
             EXPECT_EQ(10, m.icAttributes[0].id);
             EXPECT_EQ("clientWindow", m.icAttributes[1].name);
             EXPECT_EQ(11, m.icAttributes[1].id);
         }},
        {"register trigger keys",
         ServerPacket(xim::kRegisterTriggerKeys)
             .u16(3)
             .u16(0)
             .u32(12)
             .u32(0x20)
             .u32(4)
             .u32(4)
             .u32(24)
             .u32(0xff1b)
             .u32(0)
             .u32(0)
             .u32(0x20)
             .u32(1)
             .u32(5)
             .done(),
         [](const xim::ServerMessage& m) {
             // The on-key list's length of 12 bytes is one key of three u32s (keysym, modifier,
             // mask); the off-key list's 24 is two keys.
             EXPECT_EQ(3, m.imid);
             ASSERT_EQ(1u, m.onKeys.size());
             EXPECT_EQ(0x20u, m.onKeys[0].keysym);
             EXPECT_EQ(4u, m.onKeys[0].modifier);
             EXPECT_EQ(4u, m.onKeys[0].modifierMask);
             ASSERT_EQ(2u, m.offKeys.size());
             EXPECT_EQ(0xff1bu, m.offKeys[0].keysym);
             EXPECT_EQ(1u, m.offKeys[1].modifier);
             EXPECT_EQ(5u, m.offKeys[1].modifierMask);
         }},
        {"set event mask", ServerPacket(xim::kSetEventMask).u16(3).u16(7).u32(0x3).u32(0xfffffffc).done(),
         [](const xim::ServerMessage& m) {
             // Both masks are read whole as u32s; 0xfffffffc checks that the high bytes are kept.
             EXPECT_EQ(3, m.imid);
             EXPECT_EQ(7, m.icid);
             EXPECT_EQ(0x3u, m.forwardMask);
             EXPECT_EQ(0xfffffffcu, m.syncMask);
         }},
        {"encoding chosen", ServerPacket(xim::kEncodingNegotiationReply).u16(3).u16(0).u16(1).u16(0).done(),
         [](const xim::ServerMessage& m) { EXPECT_EQ(1, m.encodingIndex); }},
        {"no encoding chosen", ServerPacket(xim::kEncodingNegotiationReply).u16(3).u16(0).u16(0xffff).u16(0).done(),
         [](const xim::ServerMessage& m) { EXPECT_EQ(-1, m.encodingIndex); }},
        {"im values", ServerPacket(xim::kGetImValuesReply).u16(3).u16(12).u16(1).u16(7).text("abcdefg").u8(0).done(),
         [](const xim::ServerMessage& m) {
             // The values list's length of 12 counts the id and the value's length (4 bytes), the
             // 7 bytes of the value and one byte of padding.
             ASSERT_EQ(1u, m.values.size());
             EXPECT_EQ(1, m.values[0].id);
             EXPECT_EQ("abcdefg", m.values[0].value);
         }},
        {"commit of characters",
         ServerPacket(xim::kCommit).u16(3).u16(7).u16(xim::kLookupChars).u16(3).text("\xe6\x97\xa5").done(),
         [](const xim::ServerMessage& m) {
             // With only kLookupChars set, the string follows its u16 length directly and the
             // keysym stays 0.
             EXPECT_EQ(7, m.icid);
             EXPECT_EQ("\xe6\x97\xa5", m.text);
             EXPECT_EQ(0u, m.keysym);
         }},
        {"commit of a key symbol",
         ServerPacket(xim::kCommit).u16(3).u16(7).u16(xim::kLookupKeySym).u16(0).u32(0xff0d).done(),
         [](const xim::ServerMessage& m) {
             // With only kLookupKeySym set, a u16 of padding comes before the u32 keysym, and no
             // string follows.
             EXPECT_EQ(0xff0du, m.keysym);
             EXPECT_EQ("", m.text);
         }},
        {"commit of both, synchronous",
         ServerPacket(xim::kCommit)
             .u16(3)
             .u16(7)
             .u16(xim::kLookupChars | xim::kLookupKeySym | xim::kSynchronous)
             .u16(0)
             .u32(0x61)
             .u16(1)
             .text("a")
             .done(),
         [](const xim::ServerMessage& m) {
             // With both flags set, the keysym comes first and then the string's length and bytes;
             // the synchronous bit survives in flag next to the lookup bits.
             EXPECT_EQ(0x61u, m.keysym);
             EXPECT_EQ("a", m.text);
             EXPECT_EQ(xim::kSynchronous, m.flag & xim::kSynchronous);
         }},
        {"error", ServerPacket(xim::kError).u16(3).u16(7).u16(3).u16(13).u16(0).u16(0).done(),
         [](const xim::ServerMessage& m) {
             // After the two ids, the third u16 is read into flag and the fourth into errorCode;
             // the detail's length of 0 leaves nothing to follow.
             EXPECT_EQ(7, m.icid);
             EXPECT_EQ(3, m.flag);
             EXPECT_EQ(13, m.errorCode);
         }},
        {"sync reply", ServerPacket(xim::kSyncReply).u16(3).u16(7).done(),
         [](const xim::ServerMessage& m) {
             EXPECT_EQ(3, m.imid);
             EXPECT_EQ(7, m.icid);
         }},
    };
    // Each case also checks that the opcode read is the packet's first byte.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xim::ServerMessage> message = read(c.packet);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(c.packet[0], message->opcode);
        c.expect(*message);
    }
}

TEST(XimProtocol, HostilePacketsAreNoMessage) {
    struct Case {
        const char* name;
        xim::Packet packet;
    };
    // Three bytes, one short of the 4-byte header, so no length word can be read.
    xim::Packet shortHeader = {xim::kSyncReply, 0, 1};
    const std::vector<Case> cases = {
        {"fewer bytes than a header", shortHeader},
        {"header claims more than the bytes", ServerPacket(xim::kSyncReply).u16(3).u16(7).claiming(2)},
        {"header claims far more than the bytes", ServerPacket(xim::kCommit).u16(3).u16(7).claiming(0xffff)},
        // The fields are there, but past the length the header claims.
        {"event mask past the header's length",
         ServerPacket(xim::kSetEventMask).u16(3).u16(7).u32(3).u32(0).claiming(2)},
        {"sync with an empty body", ServerPacket(xim::kSync).done()},
        {"encoding reply without its index", ServerPacket(xim::kEncodingNegotiationReply).u16(3).u16(0).done()},
        {"error without its code", ServerPacket(xim::kError).u16(3).u16(7).done()},
        {"forwarded event cut short",
         ServerPacket(xim::kForwardEvent).u16(3).u16(7).u16(0).u16(0).u32(0).u32(0).done()},
        {"im attributes overrun the body",
         ServerPacket(xim::kOpenReply).u16(3).u16(200).attribute(1, "queryInputStyle").done()},
        {"attribute name overruns its list",
         ServerPacket(xim::kOpenReply).u16(3).u16(8).u16(1).u16(0).u16(40).u16(0).u16(0).u16(0).done()},
        {"ic attributes overrun the body",
         ServerPacket(xim::kOpenReply).u16(3).u16(0).u16(100).u16(0).attribute(10, "inputStyle").done()},
        {"on-keys overrun the body",
         ServerPacket(xim::kRegisterTriggerKeys).u16(3).u16(0).u32(48).u32(0x20).u32(4).u32(4).done()},
        {"on-keys length beyond any body",
         ServerPacket(xim::kRegisterTriggerKeys).u16(3).u16(0).u32(0xfffffff4).u32(0x20).u32(4).u32(4).done()},
        {"on-keys not whole keys",
         ServerPacket(xim::kRegisterTriggerKeys).u16(3).u16(0).u32(8).u32(0x20).u32(4).u32(0).done()},
        {"off-keys overrun the body",
         ServerPacket(xim::kRegisterTriggerKeys).u16(3).u16(0).u32(0).u32(24).u32(0x20).u32(4).u32(4).done()},
        {"off-keys missing", ServerPacket(xim::kRegisterTriggerKeys).u16(3).u16(0).u32(0).done()},
        {"im values overrun the body", ServerPacket(xim::kGetImValuesReply).u16(3).u16(64).u16(1).u16(4).u32(0).done()},
        {"a value overruns its list", ServerPacket(xim::kGetImValuesReply).u16(3).u16(8).u16(1).u16(60).u32(0).done()},
        {"commit's string overruns",
         ServerPacket(xim::kCommit).u16(3).u16(7).u16(xim::kLookupChars).u16(9).text("abc").done()},
        {"commit's string overruns after its key symbol",
         ServerPacket(xim::kCommit)
             .u16(3)
             .u16(7)
             .u16(xim::kLookupChars | xim::kLookupKeySym)
             .u16(0)
             .u32(0x61)
             .u16(300)
             .text("a")
             .done()},
        {"commit without its key symbol",
         ServerPacket(xim::kCommit).u16(3).u16(7).u16(xim::kLookupKeySym).u16(0).done()},
        {"unknown opcode", ServerPacket(99).u16(3).u16(7).done()},
        {"opcode zero", ServerPacket(0).u16(3).u16(7).done()},
        {"a client's request", ServerPacket(xim::kOpen).u8(2).text("en").done()},
    };
    // Every case must come back as nullopt, whatever part of it is cut short or overclaimed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(c.packet).has_value());
    }
}

TEST(XimProtocol, ReadsInputStylesOnlyWhenTheCountFits) {
    const auto styles = [](uint16_t count, std::vector<uint32_t> values) {
        // The value's layout: the count as a little-endian u16, two bytes of padding, then each
        // style as a little-endian u32.
        std::string bytes = {static_cast<char>(count), static_cast<char>(count >> 8), 0, 0};
        for (const uint32_t value : values) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<char>(value >> shift));
            }
        }
        return bytes;
    };
    EXPECT_EQ((std::vector<uint32_t>{0x408, 0x810}), xim::readInputStyles(styles(2, {0x408, 0x810})));
    EXPECT_EQ(std::vector<uint32_t>(), xim::readInputStyles(styles(0, {})));
    // A count of 3 over only two styles is refused whole, not read as two.
    EXPECT_FALSE(xim::readInputStyles(styles(3, {0x408, 0x810})).has_value());
    // One byte cannot even hold the count, so nothing is read.
    EXPECT_FALSE(xim::readInputStyles(std::string("\x01", 1)).has_value());
}

TEST(XimProtocol, ConnectDeclaresLittleEndianVersionOneWithoutAuthentication) {
    // The header's length word of 2 means an 8-byte body: the byte-order byte, a pad byte, the
    // major and minor versions, and a zero count of authentication names.
    EXPECT_EQ((xim::Packet{xim::kConnect, 0, 2, 0, 0x6c, 0, 1, 0, 0, 0, 0, 0}), xim::connect());
}

TEST(XimProtocol, OpenPadsTheLocaleNameToFourBytes) {
    // "en_US" takes 1 length byte and 5 name bytes, padded from 6 to 8: two words.
    EXPECT_EQ((xim::Packet{xim::kOpen, 0, 2, 0, 5, 'e', 'n', '_', 'U', 'S', 0, 0}), xim::open("en_US"));
    // "eng" fills 1 + 3 = 4 bytes exactly, so there is no padding and the body is one word.
    EXPECT_EQ((xim::Packet{xim::kOpen, 0, 1, 0, 3, 'e', 'n', 'g'}), xim::open("eng"));
    // An empty locale still sends its zero length byte, padded to one word.
    EXPECT_EQ((xim::Packet{xim::kOpen, 0, 1, 0, 0, 0, 0, 0}), xim::open(""));
}

TEST(XimProtocol, EncodingNegotiationListsTheEncodingsThenNoDetails) {
    // The body is the imid (2), the list's length (2), a list of 20 bytes (1 + 5 for UTF-8 and 1 +
    // 13 for COMPOUND_TEXT, already a multiple of 4), then a zero details length and 2 bytes of
    // padding: 28 bytes, 7 words.
    EXPECT_EQ((xim::Packet{xim::kEncodingNegotiation, 0, 7, 0, 3, 0, 20, 0, 5, 'U', 'T', 'F', '-', '8', 13, 'C',
                           'O', 'M', 'P', 'O', 'U', 'N', 'D', '_', 'T', 'E', 'X', 'T', 0, 0, 0, 0}),
              xim::encodingNegotiation(3, {"UTF-8", "COMPOUND_TEXT"}));
}

TEST(XimProtocol, TheHeaderLengthWordHoldsBothBytes) {
    // 130 values of 8 bytes: a body of 1044 bytes, 261 (0x105) words.
    const std::vector<xim::AttributeValue> values(130, xim::AttributeValue{10, 0x408});
    // 130 values of 8 bytes make a 1040-byte list; with the imid and the list's length the body is
    // 1044 bytes, and the whole packet is 1048.
    const xim::Packet packet = xim::createIc(3, values);
    ASSERT_EQ(1048u, packet.size());
    // 1044 / 4 = 261 = 0x105, so the low byte is 0x05 and the high byte 0x01; a writer that kept
    // only one byte would send 0x05 alone.
    EXPECT_EQ(0x05, packet[2]);
    EXPECT_EQ(0x01, packet[3]);
    // packetLength reads the length back from the same header and must give the full size.
    EXPECT_EQ(packet.size(), xim::packetLength(packet.data(), packet.size()));
    // The list's length, after the input method's id.
    EXPECT_EQ(1040, packet[6] | (packet[7] << 8));
}

TEST(XimProtocol, PacketLengthNeedsAWholeHeader) {
    const xim::Packet packet = {xim::kSync, 0, 0x01, 0x01};
    // With three of the four header bytes, no length can be known, and 0 is returned.
    EXPECT_EQ(0u, xim::packetLength(packet.data(), 3));
    // Once the header is whole, the length is 4 + 4 × 0x101 = 1032, taken from the claim even
    // though only 4 bytes are present.
    EXPECT_EQ(4u + 4 * 0x101, xim::packetLength(packet.data(), 4));
}

TEST(XimProtocol, AForwardedKeyReadsBackAsWritten) {
    const xcb_key_press_event_t key = sampleKey();
    const xim::Packet packet = xim::forwardEvent(3, 7, key, xim::kSynchronous);
    // 4 header bytes, then 8 for the imid, icid, flag and serial, then the 32-byte wire event.
    EXPECT_EQ(4u + 8 + 32, packet.size());
    // A forwarded event has the same layout in both directions, so the server-side reader can
    // decode the client's packet.
    const std::optional<xim::ServerMessage> message = read(packet);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(xim::kForwardEvent, message->opcode);
    EXPECT_EQ(3, message->imid);
    EXPECT_EQ(7, message->icid);
    EXPECT_EQ(xim::kSynchronous, message->flag);
    expectSameKey(key, message->key);
}

// The cases expect the name without its modifier, then without its codeset, then the language
// alone, and the original name last when it is none of these. A C or POSIX name with a codeset
// starts from en_US with that codeset; a bare "C" stays alone, and an empty name gives no
// candidates.
TEST(XimProtocol, LocaleCandidatesGoFromMostExact) {
    struct Case {
        const char* locale;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        // Xlib's name for the C locale with a codeset.
        {"C.UTF-8", {"en_US.UTF-8", "en_US", "en", "C.UTF-8"}},
        {"POSIX.UTF-8", {"en_US.UTF-8", "en_US", "en", "POSIX.UTF-8"}},
        {"en_US.UTF-8@euro", {"en_US.UTF-8", "en_US", "en", "en_US.UTF-8@euro"}},
        {"de_DE@euro", {"de_DE", "de", "de_DE@euro"}},
        {"ja_JP.eucJP", {"ja_JP.eucJP", "ja_JP", "ja"}},
        {"en_US", {"en_US", "en"}},
        {"C", {"C"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(c.candidates, xim::localeCandidates(c.locale));
    }
}

// The answer must start with "@locale=" and lists names separated by commas. Candidates are tried
// in their own order, so for en_US.UTF-8 with "en,en_US.UTF-8" the more exact name wins even
// though the answer lists "en" first.
TEST(XimProtocol, ChoosesTheFirstCandidateTheServerServes) {
    struct Case {
        const char* locale;
        const char* answer;
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"C.UTF-8", "@locale=en_US", std::string("en_US")},
        {"C.UTF-8", "@locale=ja,en,en_US", std::string("en_US")},
        {"en_US.UTF-8", "@locale=en,en_US.UTF-8", std::string("en_US.UTF-8")},
        {"de_DE@euro", "@locale=de_DE@euro", std::string("de_DE@euro")},
        {"de_DE@euro", "@locale=de,de_DE", std::string("de_DE")},
        {"C.UTF-8", "@locale=ja,ko", std::nullopt},
        // Names match whole, not by their start.
        {"en_US.UTF-8", "@locale=en_USA,e", std::nullopt},
        {"C.UTF-8", "en_US", std::nullopt},
        {"C.UTF-8", "@locale=", std::nullopt},
        {"C.UTF-8", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " / " + c.answer);
        EXPECT_EQ(c.chosen, xim::chooseLocale(xim::localeCandidates(c.locale), c.answer));
    }
}

// The answer must start with "@transport=" and list "X/" as a whole entry. "XX/", a bare "X/"
// without the prefix, or "X/" under another key does not count.
TEST(XimProtocol, OffersXTransportOnlyWhenListed) {
    struct Case {
        const char* answer;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"@transport=X/", true},
        {"@transport=tcp/,X/", true},
        {"@transport=X/,local/", true},
        {"@transport=tcp/,local/", false},
        {"@transport=XX/", false},
        {"X/", false},
        {"@locale=X/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(c.offered, xim::offersXTransport(c.answer));
    }
}
