#pragma once

// The messages of the X input method protocol (XIM) that keel's client
// speaks with an input method's server: the requests it writes and the
// server's messages it reads. Everything a server sends is outside input:
// reading checks every length against the bytes that arrived, and a message
// that claims more than it holds is no message. The client declares little
// endian in XIM_CONNECT, so every field both ways is little endian.

#include <xcb/xproto.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace keel {
namespace xim {

using Packet = std::vector<uint8_t>;

enum Opcode : uint8_t {
    kConnect = 1,
    kConnectReply = 2,
    kDisconnect = 3,
    kDisconnectReply = 4,
    kAuthRequired = 10,
    kAuthNext = 12,
    kAuthNg = 14,
    kError = 20,
    kOpen = 30,
    kOpenReply = 31,
    kRegisterTriggerKeys = 34,
    kTriggerNotify = 35,
    kTriggerNotifyReply = 36,
    kSetEventMask = 37,
    kEncodingNegotiation = 38,
    kEncodingNegotiationReply = 39,
    kGetImValues = 44,
    kGetImValuesReply = 45,
    kCreateIc = 50,
    kCreateIcReply = 51,
    kDestroyIc = 52,
    kDestroyIcReply = 53,
    kGetIcValues = 56,
    kGetIcValuesReply = 57,
    kSetIcFocus = 58,
    kUnsetIcFocus = 59,
    kForwardEvent = 60,
    kSync = 61,
    kSyncReply = 62,
    kCommit = 63,
};

// Flags of XIM_FORWARD_EVENT and XIM_COMMIT.
constexpr uint16_t kSynchronous = 0x0001;
constexpr uint16_t kLookupChars = 0x0002;
constexpr uint16_t kLookupKeySym = 0x0004;

// XIM_ERROR's flag: which of its ids name something.
constexpr uint16_t kImidValid = 0x0001;
constexpr uint16_t kIcidValid = 0x0002;

// Input styles.
constexpr uint32_t kPreeditNothing = 0x0008;
constexpr uint32_t kPreeditNone = 0x0010;
constexpr uint32_t kStatusNothing = 0x0400;
constexpr uint32_t kStatusNone = 0x0800;

// A key that turns the server on or off: it matches a key press whose key
// symbol is `keysym` and whose state, within `modifierMask`, is `modifier`.
struct TriggerKey {
    uint32_t keysym = 0;
    uint32_t modifier = 0;
    uint32_t modifierMask = 0;

    bool matches(uint32_t pressedKeysym, uint32_t state) const {
        return keysym == pressedKeysym && (state & modifierMask) == modifier;
    }
};

// An attribute the server names, with the id it gave it.
struct Attribute {
    std::string name;
    uint16_t id = 0;
};

// An attribute's value as the server wrote it (XIM_GET_IM_VALUES_REPLY).
struct AttributeData {
    uint16_t id = 0;
    std::string value;
};

// A value for XIM_CREATE_IC: a 32-bit word (a style, a window).
struct AttributeValue {
    uint16_t id = 0;
    uint32_t value = 0;
};

// What the server sent, read from one packet. Only the fields of the
// message's own kind are set.
struct ServerMessage {
    uint8_t opcode = 0;
    uint16_t imid = 0;
    uint16_t icid = 0;
    // XIM_COMMIT, XIM_FORWARD_EVENT; XIM_ERROR's validity flags.
    uint16_t flag = 0;
    // XIM_OPEN_REPLY.
    std::vector<Attribute> imAttributes;
    std::vector<Attribute> icAttributes;
    // XIM_REGISTER_TRIGGERKEYS.
    std::vector<TriggerKey> onKeys;
    std::vector<TriggerKey> offKeys;
    // XIM_SET_EVENT_MASK.
    uint32_t forwardMask = 0;
    uint32_t syncMask = 0;
    // XIM_ENCODING_NEGOTIATION_REPLY: the index of the encoding chosen
    // (negative: none).
    int16_t encodingIndex = -1;
    // XIM_GET_IM_VALUES_REPLY.
    std::vector<AttributeData> values;
    // XIM_COMMIT: the text (in the negotiated encoding) and key symbol.
    std::string text;
    uint32_t keysym = 0;
    // XIM_FORWARD_EVENT.
    xcb_key_press_event_t key{};
    // XIM_ERROR.
    uint16_t errorCode = 0;
};

// Reads one packet (header and body). Nothing for a packet shorter than
// its header claims, a body shorter than its fields, or a kind keel does
// not read.
std::optional<ServerMessage> readMessage(const uint8_t* data, size_t size);

// The styles of an XIMStyles value (queryInputStyle); nothing when the
// value is shorter than the count it gives.
std::optional<std::vector<uint32_t>> readInputStyles(const std::string& value);

// The whole length of the packet that starts at `data` (header included),
// or 0 when fewer than 4 bytes arrived.
size_t packetLength(const uint8_t* data, size_t size);

// The client's requests, each a whole packet.
Packet connect();
Packet open(const std::string& locale);
Packet disconnect();
Packet encodingNegotiation(uint16_t imid, const std::vector<std::string>& encodings);
Packet getImValues(uint16_t imid, const std::vector<uint16_t>& attributeIds);
Packet createIc(uint16_t imid, const std::vector<AttributeValue>& values);
Packet destroyIc(uint16_t imid, uint16_t icid);
Packet getIcValues(uint16_t imid, uint16_t icid, const std::vector<uint16_t>& attributeIds);
Packet setIcFocus(uint16_t imid, uint16_t icid, bool focused);
Packet forwardEvent(uint16_t imid, uint16_t icid, const xcb_key_press_event_t& key, uint16_t flag);
Packet sync(uint16_t imid, uint16_t icid);
Packet syncReply(uint16_t imid, uint16_t icid);
Packet triggerNotify(uint16_t imid, uint16_t icid, bool off, uint32_t index, uint32_t eventMask);

// The locale names a client offers the server, most exact first, from a
// locale name such as "en_US.UTF-8@euro": "en_US.UTF-8", "en_US", "en" and
// the name itself (each once). A C locale with a codeset ("C.UTF-8") goes
// by Xlib's name for it, "en_US" with that codeset.
std::vector<std::string> localeCandidates(const std::string& locale);
// The first candidate a server's LOCALES answer ("@locale=en,ja,...")
// lists; nothing when it lists none.
std::optional<std::string> chooseLocale(const std::vector<std::string>& candidates, const std::string& serverLocales);
// True when a server's TRANSPORT answer ("@transport=X/,tcp/...") offers
// the X transport.
bool offersXTransport(const std::string& serverTransports);

} // namespace xim
} // namespace keel
