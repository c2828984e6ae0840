/*
 * Builds the XIM packets the client sends and reads the ones a server sends, both little-endian
 * behind a 4-byte header whose 16-bit length counts the body in 4-byte units. A Writer appends
 * fields and, in finish, pads the packet and writes that length. A Reader walks received bytes and
 * fails for good on any overrun, so readBody can read every field and check ok() once at the end.
 * packetLength and readMessage let a caller split a byte stream into packets. The locale helpers
 * pick which locale name to open from the names a server offers.
 */
#include "platform/linux/x11/XimProtocol.h"

#include <algorithm>
#include <sstream>

namespace keel {
namespace xim {

namespace {

// Opcode, a byte left zero, and the 16-bit body length.
constexpr size_t kHeaderSize = 4;

// Bytes up to the next multiple of 4: 5 gives 3, and 8 gives 0 because the outer % turns 4 into 0.
size_t padOf(size_t length) {
    return (4 - length % 4) % 4;
}

// A cursor over bytes that arrived: a read past the end fails the reader
// for good and yields zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    bool ok() const { return _ok; }
    // Zero once failed, so loops that run while left() > 0 stop.
    size_t left() const { return _ok ? _size - _at : 0; }

    uint8_t u8() { return take(1) ? _data[_at - 1] : 0; }
    uint16_t u16() {
        if (!take(2)) {
            return 0;
        }
        return static_cast<uint16_t>(_data[_at - 2] | (_data[_at - 1] << 8));
    }
    uint32_t u32() {
        // The low half is read in its own statement so that it is always taken from the stream
        // first.
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    std::string bytes(size_t count) {
        if (!take(count)) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(_data + _at - count), count);
    }
    void skip(size_t count) { take(count); }
    // A part of `count` bytes read on its own: the rest goes on after it.
    Reader part(size_t count) {
        if (!take(count)) {
            Reader broken(nullptr, 0);
            broken._ok = false;
            return broken;
        }
        return Reader(_data + _at - count, count);
    }

private:
    bool take(size_t count) {
        // Compares against the bytes left instead of _at + count, so even a count near SIZE_MAX
        // cannot wrap around and pass.
        if (!_ok || count > _size - _at) {
            _ok = false;
            return false;
        }
        _at += count;
        return true;
    }
    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
    bool _ok = true;
};

class Writer {
public:
    // The length bytes stay zero until finish writes them.
    explicit Writer(Opcode opcode) { _packet = {opcode, 0, 0, 0}; }

    Writer& u8(uint8_t value) {
        _packet.push_back(value);
        return *this;
    }
    Writer& u16(uint16_t value) {
        _packet.push_back(static_cast<uint8_t>(value));
        _packet.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    Writer& u32(uint32_t value) { return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16)); }
    Writer& bytes(const std::string& text) {
        _packet.insert(_packet.end(), text.begin(), text.end());
        return *this;
    }
    // Pads for a `length` counted by the caller, such as one list inside the body, not for the
    // whole packet.
    Writer& pad(size_t length) {
        _packet.insert(_packet.end(), padOf(length), 0);
        return *this;
    }
    size_t size() const { return _packet.size(); }
    // Writes a 16-bit length at `at` (a byte offset in the packet).
    void patch16(size_t at, size_t value) {
        _packet[at] = static_cast<uint8_t>(value);
        _packet[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    // The header's length counts the body in 4-byte units.
    Packet finish() {
        // connect's body is 8 bytes, so its 12-byte packet gets no padding and length 2.
        // disconnect has no body and gets length 0.
        _packet.insert(_packet.end(), padOf(_packet.size()), 0);
        patch16(2, (_packet.size() - kHeaderSize) / 4);
        return std::move(_packet);
    }

private:
    Packet _packet;
};

// A list of attributes (XIMATTR / XICATTR): id, type, name, padded.
bool readAttributes(Reader list, std::vector<Attribute>* attributes) {
    while (list.ok() && list.left() > 0) {
        Attribute attribute;
        attribute.id = list.u16();
        list.u16(); // the value's type
        const uint16_t nameLength = list.u16();
        attribute.name = list.bytes(nameLength);
        list.skip(padOf(2 + nameLength));
        if (list.ok()) {
            attributes->push_back(std::move(attribute));
        }
    }
    return list.ok();
}

// `body` is a reference, so a second call reads the list that follows the first. The length is in
// bytes and each key takes 12, so a remainder that is not a whole key fails.
bool readTriggerKeys(Reader& body, std::vector<TriggerKey>* keys) {
    const uint32_t length = body.u32();
    Reader list = body.part(length);
    while (list.ok() && list.left() >= 12) {
        TriggerKey key;
        key.keysym = list.u32();
        key.modifier = list.u32();
        key.modifierMask = list.u32();
        keys->push_back(key);
    }
    return list.ok() && list.left() == 0;
}

// The attributes of a XIM_GET_IM_VALUES_REPLY: id and value, padded.
bool readValues(Reader list, std::vector<AttributeData>* values) {
    while (list.ok() && list.left() > 0) {
        AttributeData value;
        value.id = list.u16();
        const uint16_t length = list.u16();
        value.value = list.bytes(length);
        list.skip(padOf(length));
        if (list.ok()) {
            values->push_back(std::move(value));
        }
    }
    return list.ok();
}

// Without kLookupKeySym the text follows the flag directly. With it, 2 unused bytes and a keysym
// come first, and text follows only when kLookupChars is also set.
bool readCommit(Reader& body, ServerMessage* message) {
    message->flag = body.u16();
    if ((message->flag & kLookupKeySym) == 0) {
        const uint16_t length = body.u16();
        message->text = body.bytes(length);
        return body.ok();
    }
    body.u16();
    message->keysym = body.u32();
    if ((message->flag & kLookupChars) != 0) {
        const uint16_t length = body.u16();
        message->text = body.bytes(length);
    }
    return body.ok();
}

// Fills the key event field by field in wire order. The trailing byte is padding.
bool readForwardedKey(Reader& body, ServerMessage* message) {
    message->flag = body.u16();
    body.u16(); // the serial's high bits
    xcb_key_press_event_t& key = message->key;
    key.response_type = body.u8();
    key.detail = body.u8();
    key.sequence = body.u16();
    key.time = body.u32();
    key.root = body.u32();
    key.event = body.u32();
    key.child = body.u32();
    // Coordinates travel as unsigned 16-bit values and are turned back into signed ones.
    key.root_x = static_cast<int16_t>(body.u16());
    key.root_y = static_cast<int16_t>(body.u16());
    key.event_x = static_cast<int16_t>(body.u16());
    key.event_y = static_cast<int16_t>(body.u16());
    key.state = body.u16();
    key.same_screen = body.u8();
    body.u8();
    return body.ok();
}

// Each kind's body after the header; false when it does not hold its fields.
bool readBody(Reader body, ServerMessage* message) {
    switch (message->opcode) {
    case kConnectReply:
    case kDisconnectReply:
    case kAuthRequired:
    case kAuthNext:
    case kAuthNg:
        return true;
    case kOpenReply: {
        message->imid = body.u16();
        // The IM attribute list's byte length comes first, then that many bytes. Then come the IC
        // list's length, 2 unused bytes and the IC list.
        if (!readAttributes(body.part(body.u16()), &message->imAttributes)) {
            return false;
        }
        const uint16_t icLength = body.u16();
        body.u16();
        return readAttributes(body.part(icLength), &message->icAttributes);
    }
    case kRegisterTriggerKeys:
        message->imid = body.u16();
        body.u16();
        return readTriggerKeys(body, &message->onKeys) && readTriggerKeys(body, &message->offKeys);
    case kSetEventMask:
        message->imid = body.u16();
        message->icid = body.u16();
        message->forwardMask = body.u32();
        message->syncMask = body.u32();
        return body.ok();
    case kEncodingNegotiationReply:
        message->imid = body.u16();
        body.u16(); // the category: a name or a detail
        // Kept signed, so a negative index on the wire stays negative.
        message->encodingIndex = static_cast<int16_t>(body.u16());
        return body.ok();
    case kGetImValuesReply:
        message->imid = body.u16();
        return readValues(body.part(body.u16()), &message->values);
    case kCreateIcReply:
    case kDestroyIcReply:
    case kGetIcValuesReply:
    case kSync:
    case kSyncReply:
    case kTriggerNotifyReply:
        message->imid = body.u16();
        message->icid = body.u16();
        return body.ok();
    case kCommit:
        message->imid = body.u16();
        message->icid = body.u16();
        return readCommit(body, message);
    case kForwardEvent:
        message->imid = body.u16();
        message->icid = body.u16();
        return readForwardedKey(body, message);
    case kError:
        message->imid = body.u16();
        message->icid = body.u16();
        message->flag = body.u16();
        message->errorCode = body.u16();
        return body.ok();
    default:
        return false;
    }
}

} // namespace

// Zero when even the header has not fully arrived. Otherwise header plus body: length bytes 2, 0
// give 12. The result may exceed `size`.
size_t packetLength(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) {
        return 0;
    }
    return kHeaderSize + 4 * static_cast<size_t>(data[2] | (data[3] << 8));
}

// Incomplete packets and bodies that do not hold their fields both give nullopt. The reader is
// limited to this packet's length, so bytes of a following packet are never read. The caller
// advances by packetLength itself.
std::optional<ServerMessage> readMessage(const uint8_t* data, size_t size) {
    const size_t length = packetLength(data, size);
    if (length == 0 || length > size) {
        return std::nullopt;
    }
    ServerMessage message;
    message.opcode = data[0];
    Reader body(data + kHeaderSize, length - kHeaderSize);
    if (!readBody(body, &message)) {
        return std::nullopt;
    }
    return message;
}

// A 16-bit count and 2 unused bytes, then the count's 32-bit styles. A value too short for them
// gives nullopt.
std::optional<std::vector<uint32_t>> readInputStyles(const std::string& value) {
    Reader styles(reinterpret_cast<const uint8_t*>(value.data()), value.size());
    const uint16_t count = styles.u16();
    styles.u16();
    std::vector<uint32_t> read;
    for (uint16_t i = 0; i < count && styles.ok(); ++i) {
        read.push_back(styles.u32());
    }
    if (!styles.ok()) {
        return std::nullopt;
    }
    return read;
}

Packet connect() {
    // 'l': little endian; protocol 1.0; no authentication.
    return Writer(kConnect).u8(0x6c).u8(0).u16(1).u16(0).u16(0).finish();
}

Packet open(const std::string& locale) {
    // Truncated to 255 bytes so the length fits in its single byte.
    const std::string name = locale.substr(0, 255);
    return Writer(kOpen).u8(static_cast<uint8_t>(name.size())).bytes(name).finish();
}

Packet disconnect() {
    return Writer(kDisconnect).finish();
}

Packet encodingNegotiation(uint16_t imid, const std::vector<std::string>& encodings) {
    Writer writer(kEncodingNegotiation);
    // The 0 after imid reserves room for the list's byte length, written once the list is known.
    writer.u16(imid).u16(0);
    const size_t listStart = writer.size();
    for (const std::string& encoding : encodings) {
        const std::string name = encoding.substr(0, 255);
        writer.u8(static_cast<uint8_t>(name.size())).bytes(name);
    }
    const size_t listLength = writer.size() - listStart;
    // listStart - 2 is that reserved field. Each name adds 1 + its length, so "UTF-8" alone gives
    // 6, padded by 2.
    writer.patch16(listStart - 2, listLength);
    // No encoding details.
    return writer.pad(listLength).u16(0).u16(0).finish();
}

Packet getImValues(uint16_t imid, const std::vector<uint16_t>& attributeIds) {
    Writer writer(kGetImValues);
    // The length is in bytes, 2 per id.
    writer.u16(imid).u16(static_cast<uint16_t>(attributeIds.size() * 2));
    for (const uint16_t id : attributeIds) {
        writer.u16(id);
    }
    return writer.pad(attributeIds.size() * 2).finish();
}

Packet createIc(uint16_t imid, const std::vector<AttributeValue>& values) {
    Writer writer(kCreateIc);
    // Each value takes 8 bytes: id, a length of 4, and the 32-bit value.
    writer.u16(imid).u16(static_cast<uint16_t>(values.size() * 8));
    for (const AttributeValue& value : values) {
        writer.u16(value.id).u16(4).u32(value.value);
    }
    return writer.finish();
}

Packet destroyIc(uint16_t imid, uint16_t icid) {
    return Writer(kDestroyIc).u16(imid).u16(icid).finish();
}

Packet getIcValues(uint16_t imid, uint16_t icid, const std::vector<uint16_t>& attributeIds) {
    Writer writer(kGetIcValues);
    writer.u16(imid).u16(icid).u16(static_cast<uint16_t>(attributeIds.size() * 2));
    for (const uint16_t id : attributeIds) {
        writer.u16(id);
    }
    // The padding also counts the 2-byte length field: 1 id gives padOf(4) = 0, and 2 ids give 2.
    return writer.pad(2 + attributeIds.size() * 2).finish();
}

Packet setIcFocus(uint16_t imid, uint16_t icid, bool focused) {
    return Writer(focused ? kSetIcFocus : kUnsetIcFocus).u16(imid).u16(icid).finish();
}

Packet forwardEvent(uint16_t imid, uint16_t icid, const xcb_key_press_event_t& key, uint16_t flag) {
    Writer writer(kForwardEvent);
    // After the flag come 2 zero bytes, the same 2 that readForwardedKey skips.
    writer.u16(imid).u16(icid).u16(flag).u16(0);
    writer.u8(key.response_type).u8(key.detail).u16(key.sequence).u32(key.time);
    writer.u32(key.root).u32(key.event).u32(key.child);
    writer.u16(static_cast<uint16_t>(key.root_x)).u16(static_cast<uint16_t>(key.root_y));
    writer.u16(static_cast<uint16_t>(key.event_x)).u16(static_cast<uint16_t>(key.event_y));
    return writer.u16(key.state).u8(key.same_screen).u8(0).finish();
}

Packet sync(uint16_t imid, uint16_t icid) {
    return Writer(kSync).u16(imid).u16(icid).finish();
}

Packet syncReply(uint16_t imid, uint16_t icid) {
    return Writer(kSyncReply).u16(imid).u16(icid).finish();
}

Packet triggerNotify(uint16_t imid, uint16_t icid, bool off, uint32_t index, uint32_t eventMask) {
    // `off` goes on the wire as 1, and on as 0.
    return Writer(kTriggerNotify).u16(imid).u16(icid).u32(off ? 1 : 0).u32(index).u32(eventMask).finish();
}

// From most to least specific, with empty names and repeats dropped. "de_DE.UTF-8" gives
// de_DE.UTF-8, de_DE, de. "C.UTF-8@x" gives en_US.UTF-8, en_US, en, C.UTF-8@x. A bare "C" has no
// codeset and is left as it is.
std::vector<std::string> localeCandidates(const std::string& locale) {
    std::string withoutModifier = locale.substr(0, locale.find('@'));
    // Xlib's locale database names the C locale's UTF-8 form (the one keel
    // falls back to) en_US.UTF-8, as servers know it.
    const size_t codeset = withoutModifier.find('.');
    const std::string base = withoutModifier.substr(0, codeset);
    if ((base == "C" || base == "POSIX") && codeset != std::string::npos) {
        withoutModifier = "en_US" + withoutModifier.substr(codeset);
    }
    const std::string withoutCodeset = withoutModifier.substr(0, withoutModifier.find('.'));
    const std::string language = withoutCodeset.substr(0, withoutCodeset.find('_'));
    std::vector<std::string> candidates;
    for (const std::string& name : {withoutModifier, withoutCodeset, language, locale}) {
        if (!name.empty() && std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
            candidates.push_back(name);
        }
    }
    return candidates;
}

namespace {

// The comma-separated names after `prefix` ("@locale=", "@transport=").
std::vector<std::string> listAfter(const std::string& prefix, const std::string& answer) {
    std::vector<std::string> names;
    if (answer.compare(0, prefix.size(), prefix) != 0) {
        return names;
    }
    std::istringstream list(answer.substr(prefix.size()));
    std::string name;
    while (std::getline(list, name, ',')) {
        names.push_back(name);
    }
    return names;
}

} // namespace

// The first candidate, in the caller's order, that the server lists. nullopt when it lists none of
// them.
std::optional<std::string> chooseLocale(const std::vector<std::string>& candidates, const std::string& serverLocales) {
    const std::vector<std::string> offered = listAfter("@locale=", serverLocales);
    for (const std::string& candidate : candidates) {
        if (std::find(offered.begin(), offered.end(), candidate) != offered.end()) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool offersXTransport(const std::string& serverTransports) {
    const std::vector<std::string> offered = listAfter("@transport=", serverTransports);
    // Only an exact "X/" entry counts.
    return std::find(offered.begin(), offered.end(), "X/") != offered.end();
}

} // namespace xim
} // namespace keel
