// An XIM session against a fake server: the packets it sends are decoded,
// the server's are written here as a server writes them. Each box has a
// context of its own, every answer belongs to the box whose context it
// names, and every request is timed until its reply.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x11/XimSession.h"
#include "xim_server_packet.h"

using keel::XimSession;
namespace xim = keel::xim;
using xim_test::ServerPacket;

namespace {

using Strings = std::vector<std::string>;

constexpr uint16_t kImid = 3;
constexpr uint16_t kIcid = 7;
constexpr xcb_window_t kWindow = 0x400001;
// The ids the fake server gives its attributes.
constexpr uint16_t kQueryInputStyle = 1;
constexpr uint16_t kInputStyle = 10;
constexpr uint16_t kClientWindow = 11;
constexpr uint16_t kFocusWindow = 12;
constexpr uint16_t kFilterEvents = 13;

constexpr uint32_t kPresses = XCB_EVENT_MASK_KEY_PRESS;
constexpr uint32_t kReleases = XCB_EVENT_MASK_KEY_RELEASE;
constexpr uint32_t kKeys = kPresses | kReleases;
constexpr uint32_t kNothing = xim::kPreeditNothing | xim::kStatusNothing;
constexpr uint32_t kNone = xim::kPreeditNone | xim::kStatusNone;
constexpr uint32_t kCallbacks = 0x0002 | 0x0200;

constexpr uint32_t kSpace = 0x20;
constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr uint16_t kControl = XCB_MOD_MASK_CONTROL;
// The second and fourth keyboard groups, as XKB reports them in a key's state.
constexpr uint16_t kGroup2 = 0x2000;
constexpr uint16_t kGroup4 = 0x6000;
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;


std::vector<uint8_t> attributeList(const std::vector<std::pair<uint16_t, std::string>>& attributes) {
    std::vector<uint8_t> list;
    for (const auto& [id, name] : attributes) {
        list.insert(list.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0,
                                 static_cast<uint8_t>(name.size()), 0});
        list.insert(list.end(), name.begin(), name.end());
        while (list.size() % 4 != 0) {
            list.push_back(0);
        }
    }
    return list;
}

// The fake server's messages.
namespace server {

xim::Packet connectReply() {
    return ServerPacket(xim::kConnectReply).u16(1).u16(0).done();
}

const std::vector<std::pair<uint16_t, std::string>> kIcAttributes = {
    {kInputStyle, "inputStyle"},
    {kClientWindow, "clientWindow"},
    {kFocusWindow, "focusWindow"},
    {kFilterEvents, "filterEvents"},
};

xim::Packet openReply(bool queryInputStyle = true,
                      const std::vector<std::pair<uint16_t, std::string>>& icAttributes = kIcAttributes) {
    const std::vector<uint8_t> im =
        queryInputStyle ? attributeList({{kQueryInputStyle, "queryInputStyle"}}) : std::vector<uint8_t>();
    const std::vector<uint8_t> ic = attributeList(icAttributes);
    return ServerPacket(xim::kOpenReply)
        .u16(kImid)
        .u16(static_cast<uint16_t>(im.size()))
        .bytes(im)
        .u16(static_cast<uint16_t>(ic.size()))
        .u16(0)
        .bytes(ic)
        .done();
}

xim::Packet encodingReply(int16_t index) {
    return ServerPacket(xim::kEncodingNegotiationReply)
        .u16(kImid)
        .u16(0)
        .u16(static_cast<uint16_t>(index))
        .u16(0)
        .done();
}

// XIM_GET_IM_VALUES_REPLY with queryInputStyle: `count` styles claimed.
xim::Packet stylesReply(const std::vector<uint32_t>& styles, size_t count) {
    ServerPacket value(0);
    value.u16(static_cast<uint16_t>(count)).u16(0);
    for (const uint32_t style : styles) {
        value.u32(style);
    }
    xim::Packet bytes = value.done();
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    return ServerPacket(xim::kGetImValuesReply)
        .u16(kImid)
        .u16(static_cast<uint16_t>(4 + bytes.size()))
        .u16(kQueryInputStyle)
        .u16(static_cast<uint16_t>(bytes.size()))
        .bytes(bytes)
        .done();
}

xim::Packet stylesReply(const std::vector<uint32_t>& styles) {
    return stylesReply(styles, styles.size());
}

xim::Packet createIcReply(uint16_t icid = kIcid) {
    return ServerPacket(xim::kCreateIcReply).u16(kImid).u16(icid).done();
}

xim::Packet destroyIcReply(uint16_t icid = kIcid) {
    return ServerPacket(xim::kDestroyIcReply).u16(kImid).u16(icid).done();
}

xim::Packet setEventMask(uint32_t forwardMask, uint32_t syncMask, uint16_t icid = kIcid) {
    return ServerPacket(xim::kSetEventMask).u16(kImid).u16(icid).u32(forwardMask).u32(syncMask).done();
}

xim::Packet commit(const std::string& text, uint16_t flag = 0, uint16_t icid = kIcid) {
    return ServerPacket(xim::kCommit)
        .u16(kImid)
        .u16(icid)
        .u16(static_cast<uint16_t>(flag | xim::kLookupChars))
        .u16(static_cast<uint16_t>(text.size()))
        .bytes(std::vector<uint8_t>(text.begin(), text.end()))
        .done();
}

xim::Packet handBack(const xcb_key_press_event_t& key, uint16_t flag = 0, uint16_t icid = kIcid) {
    return ServerPacket(xim::kForwardEvent)
        .u16(kImid)
        .u16(icid)
        .u16(flag)
        .u16(0)
        .u8(key.response_type)
        .u8(key.detail)
        .u16(key.sequence)
        .u32(key.time)
        .u32(key.root)
        .u32(key.event)
        .u32(key.child)
        .u16(static_cast<uint16_t>(key.root_x))
        .u16(static_cast<uint16_t>(key.root_y))
        .u16(static_cast<uint16_t>(key.event_x))
        .u16(static_cast<uint16_t>(key.event_y))
        .u16(key.state)
        .u8(key.same_screen)
        .u8(0)
        .done();
}

xim::Packet idsOnly(uint8_t opcode, uint16_t icid) {
    return ServerPacket(opcode).u16(kImid).u16(icid).done();
}

xim::Packet sync(uint16_t icid = kIcid) {
    return idsOnly(xim::kSync, icid);
}

xim::Packet syncReply(uint16_t icid = kIcid) {
    return idsOnly(xim::kSyncReply, icid);
}

xim::Packet icValuesReply(uint16_t icid = kIcid) {
    return ServerPacket(xim::kGetIcValuesReply).u16(kImid).u16(icid).u16(0).u16(0).done();
}

xim::Packet triggerNotifyReply(uint16_t icid = kIcid) {
    return idsOnly(xim::kTriggerNotifyReply, icid);
}

xim::Packet registerTriggerKeys(const std::vector<xim::TriggerKey>& on, const std::vector<xim::TriggerKey>& off) {
    ServerPacket packet(xim::kRegisterTriggerKeys);
    packet.u16(kImid).u16(0);
    for (const std::vector<xim::TriggerKey>* keys : {&on, &off}) {
        packet.u32(static_cast<uint32_t>(keys->size() * 12));
        for (const xim::TriggerKey& key : *keys) {
            packet.u32(key.keysym).u32(key.modifier).u32(key.modifierMask);
        }
    }
    return packet.done();
}

xim::Packet error(uint16_t imid, uint16_t icid, uint16_t valid = xim::kImidValid | xim::kIcidValid) {
    // Bad something: error code 13 (BadProtocol), no detail.
    return ServerPacket(xim::kError).u16(imid).u16(icid).u16(valid).u16(13).u16(0).u16(0).done();
}

xim::Packet authRequired() {
    return ServerPacket(xim::kAuthRequired).u32(0).u32(0).done();
}

} // namespace server

xcb_key_press_event_t makeKey(uint8_t detail, uint8_t type = XCB_KEY_PRESS, uint16_t state = 0,
                              xcb_window_t window = kWindow, uint32_t time = 5000) {
    xcb_key_press_event_t key{};
    key.response_type = type;
    key.detail = detail;
    key.time = time;
    key.root = 0x101;
    key.event = window;
    key.state = state;
    key.same_screen = 1;
    return key;
}

std::string keyName(const xcb_key_press_event_t& key) {
    return std::to_string(key.detail) + ((key.response_type & 0x7f) == XCB_KEY_RELEASE ? " up" : "");
}

uint16_t u16At(const xim::Packet& packet, size_t at) {
    return static_cast<uint16_t>(packet.at(at) | (packet.at(at + 1) << 8));
}

uint32_t u32At(const xim::Packet& packet, size_t at) {
    return u16At(packet, at) | (static_cast<uint32_t>(u16At(packet, at + 2)) << 16);
}

// A packet the session sent, for the contexts' requests: what it is, and
// the context it names when that is not the first one.
std::string describeSent(const xim::Packet& packet) {
    std::string ids;
    if (packet.size() >= 8 && u16At(packet, 4) != kImid) {
        ids = " (to another input method)";
    } else if (packet.size() >= 8 && u16At(packet, 6) != kIcid) {
        ids = " @" + std::to_string(u16At(packet, 6));
    }
    switch (packet[0]) {
    case xim::kCreateIc:
        return "CREATE_IC";
    case xim::kDestroyIc:
        return "DESTROY_IC" + ids;
    case xim::kForwardEvent: {
        // The same layout both ways.
        const std::optional<xim::ServerMessage> message = xim::readMessage(packet.data(), packet.size());
        if (!message) {
            return "malformed FORWARD_EVENT";
        }
        return "FORWARD_EVENT " + keyName(message->key) + ((message->flag & xim::kSynchronous) != 0 ? " sync" : "") +
               ids;
    }
    case xim::kGetIcValues: {
        std::string text = "GET_IC_VALUES";
        for (size_t at = 10; at < 10 + size_t{u16At(packet, 8)}; at += 2) {
            text += " " + std::to_string(u16At(packet, at));
        }
        return text + ids;
    }
    case xim::kTriggerNotify:
        return std::string("TRIGGER_NOTIFY ") + (u32At(packet, 8) == 1 ? "off " : "on ") +
               std::to_string(u32At(packet, 12)) + ids;
    case xim::kSyncReply:
        return "SYNC_REPLY" + ids;
    case xim::kSetIcFocus:
        return "SET_IC_FOCUS" + ids;
    case xim::kUnsetIcFocus:
        return "UNSET_IC_FOCUS" + ids;
    default:
        return "opcode " + std::to_string(packet[0]);
    }
}

// With `withGroup`, a key says the keyboard group it was typed in.
std::string describeAnswer(const XimSession::Answer& answer, bool withGroup) {
    if (answer.isKey && withGroup) {
        return "key " + keyName(answer.key) + " group " + std::to_string(((answer.key.state >> 13) & 3) + 1);
    }
    if (answer.isKey) {
        return "key " + keyName(answer.key);
    }
    return "text " + answer.text;
}

XimSession::Setup defaultSetup() {
    XimSession::Setup setup;
    setup.locale = "de_DE.UTF-8";
    setup.clientWindow = kWindow;
    setup.minKeycode = 8;
    setup.maxKeycode = 255;
    setup.focused = true;
    return setup;
}

class XimSessionTest : public testing::Test {
protected:
    void begin(XimSession::Setup setup = defaultSetup()) {
        _sent.clear();
        _answers.clear();
        setup.now = [this] { return _now; };
        _session = std::make_unique<XimSession>(setup, [this](const xim::Packet& packet) { _sent.push_back(packet); });
        _session->start();
    }

    // A packet from the server; the box reads what it answers at once,
    // unless told it does not yet.
    void receive(const xim::Packet& packet, bool boxReads = true) {
        _session->receive(packet.data(), packet.size());
        if (boxReads) {
            boxRead();
        }
    }

    // The box read what it got: keys held behind it go on.
    void boxRead() {
        collectAnswers();
        _session->answersRead();
        collectAnswers();
    }

    // The server's side of the handshake, in turn.
    static std::vector<xim::Packet> handshake() {
        return {server::connectReply(), server::openReply(), server::encodingReply(0), server::stylesReply({kNothing}),
                server::createIcReply()};
    }

    // A session with its input context, whose server asks for keys with
    // these masks (none: it says nothing).
    void ready(uint32_t forwardMask, uint32_t syncMask, const XimSession::Setup& setup = defaultSetup()) {
        begin(setup);
        for (const xim::Packet& packet : handshake()) {
            receive(packet);
        }
        ASSERT_TRUE(_session->isReady());
        if (forwardMask != 0 || syncMask != 0) {
            receive(server::setEventMask(forwardMask, syncMask));
        }
        receive(server::icValuesReply());
        _sent.clear();
    }

    // A ready session of a server that turns on with Ctrl+space and off
    // with Escape or Shift+space; it registers them before its open reply,
    // as IMdkit servers do.
    void readyWithTriggerKeys() {
        begin();
        receive(server::connectReply());
        receive(
            server::registerTriggerKeys({{kSpace, kControl, kControl}}, {{0xff1b, 0, 0}, {kSpace, kShift, kShift}}));
        std::vector<xim::Packet> rest = handshake();
        for (size_t i = 1; i < rest.size(); ++i) {
            receive(rest[i]);
        }
        receive(server::icValuesReply());
        ASSERT_TRUE(_session->isReady());
        _sent.clear();
    }

    void type(uint8_t detail, uint8_t type = XCB_KEY_PRESS, uint32_t keysym = 0, uint16_t state = 0) {
        typeKey(makeKey(detail, type, state), keysym);
    }

    void typeKey(const xcb_key_press_event_t& key, uint32_t keysym = 0) {
        _session->submitKey(key, keysym);
        boxRead();
    }

    Strings takeSent() {
        Strings described;
        for (const xim::Packet& packet : _sent) {
            described.push_back(describeSent(packet));
        }
        _sent.clear();
        return described;
    }

    void collectAnswers() {
        for (const XimSession::Answer& answer : _session->takeAnswers()) {
            _answers.push_back(describeAnswer(answer, _answersWithGroups));
        }
    }

    Strings takeAnswers() {
        collectAnswers();
        Strings answers;
        answers.swap(_answers);
        return answers;
    }

    // Closes the open box and opens the next, whose context the server
    // creates with this id.
    void nextBox(uint16_t icid) {
        _session->setFocused(false);
        _session->setFocused(true);
        receive(server::createIcReply(icid));
    }

    std::unique_ptr<XimSession> _session;
    std::vector<xim::Packet> _sent;
    // What the session answered, in order, not taken yet; keys with their
    // keyboard group when asked.
    Strings _answers;
    bool _answersWithGroups = false;
    XimSession::Clock::time_point _now;
};

} // namespace

TEST_F(XimSessionTest, HandshakeOpensInTheLocaleAndCreatesTheContext) {
    begin();
    std::vector<xim::Packet> replies = handshake();
    for (const xim::Packet& reply : replies) {
        // The connection's steps; then the box's context.
        EXPECT_EQ(reply != replies.back(), _session->isConnecting());
        receive(reply);
    }
    ASSERT_TRUE(_session->isReady());
    EXPECT_FALSE(_session->hasFailed());
    ASSERT_EQ(7u, _sent.size());

    EXPECT_EQ(xim::connect(), _sent[0]);
    EXPECT_EQ(xim::open("de_DE.UTF-8"), _sent[1]);

    const xim::Packet& encodings = _sent[2];
    ASSERT_EQ(xim::kEncodingNegotiation, encodings[0]);
    EXPECT_EQ(kImid, u16At(encodings, 4));
    // UTF-8 first, then the encoding every server has (each name after its
    // length; the literal is split where a C would extend the escape).
    const std::string offered = "\x05UTF-8\x0d" "COMPOUND_TEXT";
    EXPECT_EQ(offered, std::string(encodings.begin() + 8, encodings.begin() + 8 + u16At(encodings, 6)));

    const xim::Packet& query = _sent[3];
    ASSERT_EQ(xim::kGetImValues, query[0]);
    EXPECT_EQ(kImid, u16At(query, 4));
    ASSERT_EQ(2, u16At(query, 6));
    EXPECT_EQ(kQueryInputStyle, u16At(query, 8));

    const xim::Packet& create = _sent[4];
    ASSERT_EQ(xim::kCreateIc, create[0]);
    EXPECT_EQ(kImid, u16At(create, 4));
    std::map<uint16_t, uint32_t> values;
    for (size_t at = 8; at + 8 <= 8 + size_t{u16At(create, 6)}; at += 8) {
        EXPECT_EQ(4, u16At(create, at + 2));
        values[u16At(create, at)] = u32At(create, at + 4);
    }
    EXPECT_EQ(
        (std::map<uint16_t, uint32_t>{{kInputStyle, kNothing}, {kClientWindow, kWindow}, {kFocusWindow, kWindow}}),
        values);

    // The box is open: the context starts focused, and what the server
    // says of it comes before the box's keys are sent.
    EXPECT_EQ("SET_IC_FOCUS", describeSent(_sent[5]));
    EXPECT_EQ("GET_IC_VALUES " + std::to_string(kFilterEvents), describeSent(_sent[6]));
}

TEST_F(XimSessionTest, TheContextTakesAStyleThatShowsNoComposition) {
    struct Case {
        const char* name;
        xim::Packet openReply;
        std::optional<xim::Packet> stylesReply;
        // The style the context is created with; nothing: none is.
        std::optional<uint32_t> style;
    };
    const std::vector<Case> cases = {
        {"nothing offered", server::openReply(), server::stylesReply({kNothing}), kNothing},
        {"none offered", server::openReply(), server::stylesReply({kNone}), kNone},
        {"both behind callbacks", server::openReply(), server::stylesReply({kCallbacks, kNone, kNothing}), kNothing},
        {"callbacks only", server::openReply(), server::stylesReply({kCallbacks}), std::nullopt},
        {"styles fewer than counted", server::openReply(), server::stylesReply({kNothing}, 2), std::nullopt},
        {"no style query", server::openReply(false), std::nullopt, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        receive(server::connectReply());
        receive(c.openReply);
        receive(server::encodingReply(0));
        if (c.stylesReply) {
            receive(*c.stylesReply);
        }
        const xim::Packet& last = _sent.back();
        if (!c.style) {
            EXPECT_TRUE(_session->hasFailed());
            EXPECT_NE(xim::kCreateIc, last[0]);
            continue;
        }
        ASSERT_EQ(xim::kCreateIc, last[0]);
        EXPECT_EQ(kInputStyle, u16At(last, 8));
        EXPECT_EQ(*c.style, u32At(last, 12));
        _sent.clear();
    }
}

TEST_F(XimSessionTest, ARefusedHandshakeStepLeavesNoContext) {
    struct Case {
        const char* name;
        size_t step;
        xim::Packet refusal;
    };
    const std::vector<Case> cases = {
        {"error for the connection", 0, server::error(0, 0)},
        {"authentication asked for", 0, server::authRequired()},
        {"error for the open", 1, server::error(0, 0)},
        {"open reply without focusWindow", 1,
         server::openReply(true, {{kInputStyle, "inputStyle"}, {kClientWindow, "clientWindow"}})},
        {"error for the encoding", 2, server::error(kImid, 0)},
        {"error for the styles", 3, server::error(kImid, 0)},
        {"no style it can use", 3, server::stylesReply({kCallbacks})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const std::vector<xim::Packet> replies = handshake();
        for (size_t i = 0; i < c.step; ++i) {
            receive(replies[i]);
        }
        receive(c.refusal);
        EXPECT_TRUE(_session->hasFailed());
        EXPECT_FALSE(_session->isReady());
        EXPECT_FALSE(_session->isConnecting());
        // Whatever the server says next, the context stays uncreated.
        _sent.clear();
        for (size_t i = c.step; i < replies.size(); ++i) {
            receive(replies[i]);
        }
        EXPECT_TRUE(_session->hasFailed());
        EXPECT_FALSE(_session->isReady());
        type(38);
        EXPECT_EQ(Strings(), takeSent());
        EXPECT_EQ(Strings(), takeAnswers());
    }
}

// A back end the server cannot reach as a box opens refuses that box's
// context alone: the box is typed without the server, and the next box
// asks for a context again, as Xlib's client does for each field.
TEST_F(XimSessionTest, ARefusedContextLeavesItsBoxToTheLocalInputMethod) {
    struct Case {
        const char* name;
        xim::Packet error;
        bool refuses;
    };
    const std::vector<Case> cases = {
        {"the input method named", server::error(kImid, 0, xim::kImidValid), true},
        {"a context named that is none", server::error(kImid, 0), true},
        {"another input method named", server::error(kImid + 1, 0, xim::kImidValid), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const std::vector<xim::Packet> replies = handshake();
        for (size_t i = 0; i + 1 < replies.size(); ++i) {
            receive(replies[i]);
        }
        _sent.clear();
        type(38);
        type(39, XCB_KEY_RELEASE);
        receive(c.error);
        EXPECT_FALSE(_session->hasFailed());
        EXPECT_TRUE(_session->isReady());
        if (!c.refuses) {
            // The keys go on waiting for the context.
            EXPECT_EQ(Strings(), takeAnswers());
            receive(server::createIcReply());
            EXPECT_EQ((Strings{"SET_IC_FOCUS", "GET_IC_VALUES 13"}), takeSent());
            continue;
        }
        EXPECT_EQ((Strings{"key 38", "key 39 up"}), takeAnswers());
        EXPECT_FALSE(_session->silentSince());
        type(40);
        EXPECT_EQ(Strings{"key 40"}, takeAnswers());
        // Nothing of a context that was never made is sent.
        _session->setFocused(false);
        EXPECT_EQ(Strings(), takeSent());
        _session->setFocused(true);
        EXPECT_EQ(Strings{"CREATE_IC"}, takeSent());
        receive(server::createIcReply(8));
        receive(server::setEventMask(kKeys, 0, 8));
        receive(server::icValuesReply(8));
        type(41);
        EXPECT_EQ((Strings{"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8", "FORWARD_EVENT 41 @8", "GET_IC_VALUES 13 @8"}),
                  takeSent());
        EXPECT_EQ(Strings(), takeAnswers());
    }
}

TEST_F(XimSessionTest, CommittedTextIsInTheEncodingTheServerChose) {
    for (const int16_t index : {0, 1, -1}) {
        SCOPED_TRACE(index);
        begin();
        receive(server::connectReply());
        receive(server::openReply());
        receive(server::encodingReply(index));
        receive(server::stylesReply({kNothing}));
        receive(server::createIcReply());
        receive(server::commit("a"), false);
        const std::vector<XimSession::Answer> answers = _session->takeAnswers();
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(index != 0, answers[0].compoundText);
    }
}

TEST_F(XimSessionTest, EachBoxGetsAContextOfItsOwn) {
    XimSession::Setup setup = defaultSetup();
    setup.focused = false;
    begin(setup);
    const std::vector<xim::Packet> replies = handshake();
    for (size_t i = 0; i + 1 < replies.size(); ++i) {
        receive(replies[i]);
    }
    // The handshake is the connection's: no box, no context.
    ASSERT_TRUE(_session->isReady());
    EXPECT_EQ(xim::kGetImValues, _sent.back()[0]);
    _sent.clear();

    const std::string fence = "GET_IC_VALUES " + std::to_string(kFilterEvents);
    _session->setFocused(true);
    EXPECT_EQ(Strings{"CREATE_IC"}, takeSent());
    receive(server::createIcReply());
    EXPECT_EQ((Strings{"SET_IC_FOCUS", fence}), takeSent());
    receive(server::icValuesReply());
    _session->setFocused(false);
    EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC"}), takeSent());
    _session->setFocused(true);
    EXPECT_EQ(Strings{"CREATE_IC"}, takeSent());
    receive(server::destroyIcReply());
    receive(server::createIcReply(8));
    EXPECT_EQ((Strings{"SET_IC_FOCUS @8", fence + " @8"}), takeSent());
}

TEST_F(XimSessionTest, TheMaskForEveryContextMayComeInTheHandshake) {
    begin();
    receive(server::connectReply());
    receive(server::openReply());
    receive(server::setEventMask(kKeys, kPresses, 0));
    const std::vector<xim::Packet> rest = handshake();
    for (size_t i = 2; i < rest.size(); ++i) {
        receive(rest[i]);
    }
    receive(server::icValuesReply());
    _sent.clear();
    type(38);
    EXPECT_EQ(Strings{"FORWARD_EVENT 38 sync"}, takeSent());
}

TEST_F(XimSessionTest, KeysTypedBeforeTheBoxsContextExistsWaitForIt) {
    struct Case {
        const char* name;
        // What the server does once the keys were typed.
        std::vector<xim::Packet> replies;
        bool serverGoes;
        Strings sent;
        Strings answers;
    };
    const std::vector<Case> cases = {
        {"the context comes, then its event mask",
         {server::createIcReply(8), server::setEventMask(kPresses, 0, 8), server::icValuesReply(8)},
         false,
         {"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8", "FORWARD_EVENT 38 @8", "GET_IC_VALUES 13 @8"},
         {}},
        {"the context takes no keys",
         {server::createIcReply(8), server::icValuesReply(8)},
         false,
         {"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8"},
         {"key 38", "key 38 up", "key 39"}},
        {"the server goes first", {}, true, {}, {"key 38", "key 38 up", "key 39"}},
        {"the server goes before the context's word",
         {server::createIcReply(8)},
         true,
         {"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8"},
         {"key 38", "key 38 up", "key 39"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, 0);
        _session->setFocused(false);
        _session->setFocused(true);
        receive(server::destroyIcReply());
        EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC"}), takeSent());
        type(38);
        type(38, XCB_KEY_RELEASE);
        type(39);
        EXPECT_EQ(Strings(), takeSent());
        for (const xim::Packet& reply : c.replies) {
            receive(reply);
        }
        if (c.serverGoes) {
            _session->end();
        }
        EXPECT_EQ(c.sent, takeSent());
        EXPECT_EQ(c.answers, takeAnswers());
    }
}

TEST_F(XimSessionTest, AHandedBackKeyIsReadOnlyWhenItIsAKeyOfTheWindow) {
    XimSession::Setup setup = defaultSetup();
    setup.minKeycode = 10;
    setup.maxKeycode = 200;
    struct Case {
        const char* name;
        xcb_key_press_event_t key;
        bool read;
    };
    const std::vector<Case> cases = {
        {"a press", makeKey(38), true},
        {"a release", makeKey(38, XCB_KEY_RELEASE), true},
        {"the lowest key code", makeKey(10), true},
        {"the highest key code", makeKey(200), true},
        {"key code 0", makeKey(0), false},
        {"below the lowest key code", makeKey(9), false},
        {"above the highest key code", makeKey(201), false},
        {"another window's key", makeKey(38, XCB_KEY_PRESS, 0, kWindow + 1), false},
        {"a button press", makeKey(1, XCB_BUTTON_PRESS), false},
        {"a motion", makeKey(38, XCB_MOTION_NOTIFY), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, kKeys, setup);
        type(38);
        ASSERT_EQ(Strings{"FORWARD_EVENT 38 sync"}, takeSent());
        receive(server::handBack(c.key));
        EXPECT_EQ(c.read ? Strings{"key " + keyName(c.key)} : Strings(), takeAnswers());
    }
}

// A server that asks for keys synchronously gets them one at a time. Any
// other gets each key with a request after it; it gets the next at once only
// once it replied to a key it answered without the synchronous flag: one
// that answers with it waits for the reply, and a key sent meanwhile
// reaches a server that may drop it or break on it (gcin).
TEST_F(XimSessionTest, KeysGoAsTheyComeOnlyToAServerThatAnswersWithoutWaiting) {
    const std::string fence = "GET_IC_VALUES " + std::to_string(kFilterEvents);
    const Strings asTheyCome = {"FORWARD_EVENT 38", fence, "FORWARD_EVENT 39", fence};
    const Strings oneAtATime = {"FORWARD_EVENT 38", fence};
    const Strings next = {"FORWARD_EVENT 39", fence};
    using Packets = std::vector<xim::Packet>;
    struct Case {
        const char* name;
        uint32_t syncMask;
        uint8_t type;
        // How the server answered a key typed before, if one was.
        std::optional<std::vector<xim::Packet>> earlier;
        // Sent for two keys typed at once, then once the server answered
        // the first and replied to it.
        Strings sent;
        Strings sentAfterReply;
    };
    const std::vector<Case> cases = {
        {"presses, presses synchronous",
         kPresses,
         XCB_KEY_PRESS,
         Packets{server::commit("a")},
         {"FORWARD_EVENT 38 sync"},
         {"FORWARD_EVENT 39 sync"}},
        {"releases, releases synchronous",
         kReleases,
         XCB_KEY_RELEASE,
         std::nullopt,
         {"FORWARD_EVENT 38 up sync"},
         {"FORWARD_EVENT 39 up sync"}},
        {"nothing answered yet", 0, XCB_KEY_PRESS, std::nullopt, oneAtATime, next},
        {"a key taken without an answer", 0, XCB_KEY_PRESS, Packets(), oneAtATime, next},
        {"committed without the flag", 0, XCB_KEY_PRESS, Packets{server::commit("a")}, asTheyCome, {}},
        {"handed back without the flag", 0, XCB_KEY_PRESS, Packets{server::handBack(makeKey(37))}, asTheyCome, {}},
        {"releases, presses synchronous, committed without the flag",
         kPresses,
         XCB_KEY_RELEASE,
         Packets{server::commit("a")},
         {"FORWARD_EVENT 38 up", fence, "FORWARD_EVENT 39 up", fence},
         {}},
        {"committed with the flag", 0, XCB_KEY_PRESS, Packets{server::commit("a", xim::kSynchronous)}, oneAtATime, next},
        {"handed back with the flag",
         0,
         XCB_KEY_PRESS,
         Packets{server::handBack(makeKey(37), xim::kSynchronous)},
         oneAtATime,
         next},
        {"with the flag after without it",
         0,
         XCB_KEY_PRESS,
         Packets{server::commit("a"), server::commit("b", xim::kSynchronous)},
         oneAtATime,
         next},
        // What is said of a box that closed tells of the server all the same.
        {"with the flag for another context",
         0,
         XCB_KEY_PRESS,
         Packets{server::commit("a"), server::commit("b", xim::kSynchronous, kIcid + 1)},
         oneAtATime,
         next},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, c.syncMask);
        const bool synchronous = (c.syncMask & (c.type == XCB_KEY_PRESS ? kPresses : kReleases)) != 0;
        const xim::Packet reply = synchronous ? server::syncReply() : server::icValuesReply();
        if (c.earlier) {
            type(37, c.type);
            for (const xim::Packet& answer : *c.earlier) {
                receive(answer);
            }
            receive(reply);
        }
        takeSent();
        takeAnswers();
        type(38, c.type);
        type(39, c.type);
        EXPECT_EQ(c.sent, takeSent());
        // Text while the key waits may be the server's own: it tells
        // nothing of how it answers keys until it replied to the key.
        receive(server::commit("c"));
        EXPECT_EQ(Strings(), takeSent());
        EXPECT_EQ(Strings{"text c"}, takeAnswers());
        receive(reply);
        EXPECT_EQ(c.sentAfterReply, takeSent());
    }
}

// A key the server ends without an answer was taken by it: into a
// composition it commits later, or lost while it waited for our reply to
// an answer with the synchronous flag (gcin). It is never read here too.
TEST_F(XimSessionTest, AKeyTheServerEndsWithoutAnAnswerWasTakenByIt) {
    using Packets = std::vector<xim::Packet>;
    const xim::Packet reply = server::icValuesReply();
    struct Case {
        const char* name;
        Packets answers;
        Strings read;
    };
    const std::vector<Case> cases = {
        // A letter composed, a space commits it, with the flag the server
        // turns to there while the next letter is on its way.
        {"composed after the server turned", {reply, server::commit("A", xim::kSynchronous), reply, reply},
         {"text A"}},
        {"lost while the server waited for our reply",
         {server::commit("b", xim::kSynchronous), reply, reply, server::commit("d", xim::kSynchronous), reply},
         {"text b", "text d"}},
        {"answered after our reply",
         {server::commit("b", xim::kSynchronous), reply, server::commit("c", xim::kSynchronous), reply,
          server::commit("d", xim::kSynchronous), reply},
         {"text b", "text c", "text d"}},
        {"taken by a server that did not turn", {server::commit("b"), reply, reply, server::commit("d"), reply},
         {"text b", "text d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, 0);
        type(37);
        receive(server::commit("a"));
        receive(reply);
        takeAnswers();
        // Sent as they come.
        type(38);
        type(39);
        type(40);
        for (const xim::Packet& answer : c.answers) {
            receive(answer);
        }
        EXPECT_EQ(c.read, takeAnswers());
        EXPECT_FALSE(_session->silentSince());
    }
}

TEST_F(XimSessionTest, KeysTheServerDoesNotTakeAreReadLocallyInTheirTurn) {
    const std::string fence = "GET_IC_VALUES " + std::to_string(kFilterEvents);
    struct Case {
        const char* name;
        uint32_t syncMask;
        Strings sent;
        xim::Packet reply;
    };
    const std::vector<Case> cases = {
        {"synchronous", kPresses, {"FORWARD_EVENT 38 sync"}, server::syncReply()},
        {"asynchronous", 0, {"FORWARD_EVENT 38", fence}, server::icValuesReply()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kPresses, c.syncMask);
        type(38);
        type(38, XCB_KEY_RELEASE);
        type(39);
        EXPECT_EQ(c.sent, takeSent());
        EXPECT_EQ(Strings(), takeAnswers());
        receive(server::commit("a"));
        receive(c.reply);
        EXPECT_EQ((Strings{"text a", "key 38 up"}), takeAnswers());
    }
}

TEST_F(XimSessionTest, OnlyAnErrorNamingTheInputMethodAndTheContextEndsARequest) {
    struct Case {
        const char* name;
        xim::Packet error;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"both named", server::error(kImid, kIcid), true},
        {"neither named", server::error(kImid, kIcid, 0), false},
        {"the input method alone named", server::error(kImid, kIcid, xim::kImidValid), false},
        {"the context alone named", server::error(kImid, kIcid, xim::kIcidValid), false},
        {"another input method", server::error(kImid + 1, kIcid), false},
        {"another context", server::error(kImid, kIcid + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, kKeys);
        type(38);
        type(39);
        takeSent();
        receive(c.error);
        // A refused synchronous key is read locally, and the next goes on.
        EXPECT_EQ(c.ends ? Strings{"key 38"} : Strings(), takeAnswers());
        EXPECT_EQ(c.ends ? Strings{"FORWARD_EVENT 39 sync"} : Strings(), takeSent());
        if (!c.ends) {
            // The key waits for its own answer, and is read once.
            receive(server::commit("a"));
            receive(server::syncReply());
            EXPECT_EQ(Strings{"text a"}, takeAnswers());
            EXPECT_EQ(Strings{"FORWARD_EVENT 39 sync"}, takeSent());
        }
    }
}

TEST_F(XimSessionTest, AuthenticationAfterTheHandshakeIsTheServerGoing) {
    ready(kKeys, 0);
    type(38);
    type(39, XCB_KEY_RELEASE);
    receive(server::commit("a"));
    takeSent();
    receive(server::authRequired());
    EXPECT_TRUE(_session->hasEnded());
    EXPECT_FALSE(_session->hasFailed());
    // The keys it did not reply to are read locally, in order, but for the
    // one whose text it may have committed.
    EXPECT_EQ((Strings{"text a", "key 39 up"}), takeAnswers());
    receive(server::commit("b"));
    EXPECT_EQ(Strings(), takeAnswers());
    EXPECT_EQ(Strings(), takeSent());
}

TEST_F(XimSessionTest, EachRequestIsTimedUntilItsReply) {
    struct Case {
        const char* name;
        uint32_t syncMask;
        std::function<void()> request;
        std::vector<xim::Packet> replies;
    };
    const std::vector<Case> cases = {
        {"an asynchronous key", 0, [this] { type(38); }, {server::icValuesReply()}},
        {"a synchronous key", kKeys, [this] { type(38); }, {server::syncReply()}},
        {"two keys: the first's time",
         0,
         [this] {
             type(38);
             _now += std::chrono::seconds(1);
             type(39);
         },
         {server::icValuesReply(), server::icValuesReply()}},
        {"the next box's context",
         0,
         [this] {
             _session->setFocused(false);
             _session->setFocused(true);
         },
         {server::destroyIcReply(), server::createIcReply(8), server::icValuesReply(8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, c.syncMask);
        EXPECT_FALSE(_session->silentSince());
        const XimSession::Clock::time_point sentAt = _now;
        c.request();
        _now += std::chrono::seconds(5);
        EXPECT_EQ(sentAt, _session->silentSince());
        for (const xim::Packet& reply : c.replies) {
            receive(reply);
        }
        EXPECT_FALSE(_session->silentSince());
    }

    // Each step of the handshake, from its sending.
    begin();
    EXPECT_EQ(_now, _session->silentSince());
    _now += std::chrono::seconds(1);
    receive(server::connectReply());
    EXPECT_EQ(_now, _session->silentSince());
}

// A server that answers the keys sent as they come one after another is
// busy, not stalled: its silence counts from its last reply. What it
// commits while keys wait may be its own: no answer to them.
TEST_F(XimSessionTest, ABusyServerIsSilentSinceItsLastReply) {
    using std::chrono::seconds;
    ready(kKeys, 0);
    type(37);
    receive(server::commit("a"));
    receive(server::icValuesReply());
    const XimSession::Clock::time_point typedAt = _now;
    type(38);
    type(39);
    struct Step {
        const char* name;
        seconds after;
        std::vector<xim::Packet> packets;
        // Silent since, from the typing; nothing: no request waits.
        std::optional<seconds> silentSince;
    };
    const std::vector<Step> steps = {
        {"nothing answered yet", seconds(2), {}, seconds(0)},
        {"the first key committed", seconds(0), {server::commit("b")}, seconds(0)},
        {"a message that answers nothing", seconds(2), {server::sync(kIcid + 1)}, seconds(0)},
        {"a commit of the server's own", seconds(1), {server::commit("t")}, seconds(0)},
        {"the first key's reply", seconds(1), {server::icValuesReply()}, seconds(6)},
        {"the second key done", seconds(2), {server::commit("c"), server::icValuesReply()}, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        _now += step.after;
        for (const xim::Packet& packet : step.packets) {
            receive(packet);
        }
        const std::optional<XimSession::Clock::time_point> expected =
            step.silentSince ? std::optional<XimSession::Clock::time_point>(typedAt + *step.silentSince)
                             : std::nullopt;
        EXPECT_EQ(expected, _session->silentSince());
    }
    EXPECT_EQ((Strings{"text a", "text b", "text t", "text c"}), takeAnswers());
}

TEST_F(XimSessionTest, ServerMessagesAskingForSyncGetASyncReply) {
    struct Case {
        const char* name;
        xim::Packet packet;
        bool replied;
    };
    const std::vector<Case> cases = {
        {"synchronous commit", server::commit("a", xim::kSynchronous), true},
        {"commit", server::commit("a"), false},
        {"synchronous hand-back", server::handBack(makeKey(38), xim::kSynchronous), true},
        {"hand-back", server::handBack(makeKey(38)), false},
        {"sync", server::sync(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, kKeys);
        type(38);
        takeSent();
        receive(c.packet);
        EXPECT_EQ(c.replied ? Strings{"SYNC_REPLY"} : Strings(), takeSent());
        // The key still waits for its own reply.
        type(39);
        EXPECT_EQ(Strings(), takeSent());
    }
}

TEST_F(XimSessionTest, AnAnswerForTheContextOfAClosedBoxReachesNoBox) {
    struct Case {
        const char* name;
        xim::Packet answer;
        // The server replied to the closed box's context's destruction
        // before it sent the answer.
        bool destroyed;
        // The id the server gives the next box's context.
        uint16_t nextIcid;
        Strings answers;
        Strings sent;
    };
    const std::vector<Case> cases = {
        {"commit after the key's reply", server::commit("k"), false, 8, {}, {}},
        {"synchronous commit at focus-out", server::commit("z", xim::kSynchronous), false, 8, {}, {"SYNC_REPLY"}},
        // X time 0: nothing in the key itself tells its box.
        {"hand-back at time 0", server::handBack(makeKey(38, XCB_KEY_PRESS, 0, kWindow, 0)), false, 8, {}, {}},
        // A server waiting for the reply would hold everything after it.
        {"synchronous commit after the context's destruction", server::commit("k", xim::kSynchronous), true, 8, {},
         {"SYNC_REPLY"}},
        {"commit to the id given again", server::commit("k"), true, kIcid, {"text k"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, 0);
        type(38);
        receive(server::icValuesReply());
        _session->setFocused(false);
        if (c.destroyed) {
            receive(server::destroyIcReply());
        }
        nextBox(c.nextIcid);
        receive(server::setEventMask(kKeys, 0, c.nextIcid));
        receive(server::icValuesReply(c.nextIcid));
        takeSent();
        receive(c.answer);
        EXPECT_EQ(c.answers, takeAnswers());
        EXPECT_EQ(c.sent, takeSent());

        // The box open now gets the answers to its keys.
        type(39);
        receive(server::commit("b", 0, c.nextIcid));
        EXPECT_EQ(Strings{"text b"}, takeAnswers());
    }
}

// The server composes across the keys of a box; told nothing of a box that
// closed, it would run that composition on into the next box.
TEST_F(XimSessionTest, TheServerHearsOfABoxThatClosedWhileASynchronousKeyWaited) {
    ready(kKeys, kKeys);
    type(38);
    takeSent();
    _session->setFocused(false);
    _session->setFocused(true);
    EXPECT_EQ(Strings(), takeSent());
    receive(server::syncReply());
    EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC"}), takeSent());
}

// A Return the server answered while the keys typed after it were on their
// way closes the box (a chat's line): those keys are not its own. They reach
// the box open when they are read (the next line), or none: those sent
// already are answered in the closed box's context, which goes once they
// are; the others go to the next box's context, as typed into it.
TEST_F(XimSessionTest, KeysTypedAfterTheKeyThatClosedTheBoxGoToTheBoxOpenThen) {
    using Packets = std::vector<xim::Packet>;
    const Strings leaves = {"UNSET_IC_FOCUS", "DESTROY_IC"};
    const Strings leavesForNext = {"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC"};
    const Packets asTheyCame = {server::icValuesReply(), server::commit("c"), server::icValuesReply(),
                                server::handBack(makeKey(40)), server::icValuesReply()};
    const Packets oneAtATime = {server::syncReply(), server::commit("c"), server::syncReply(),
                                server::handBack(makeKey(40)), server::syncReply()};
    // The same keys, in the next box's context.
    const Packets inTheNextContext = {server::syncReply(),         server::createIcReply(8),
                                      server::setEventMask(kKeys, kKeys, 8), server::icValuesReply(8),
                                      server::commit("c", 0, 8),   server::syncReply(8),
                                      server::handBack(makeKey(40), 0, 8), server::syncReply(8)};
    auto plus = [](Strings first, const Strings& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    struct Case {
        const char* name;
        uint32_t syncMask;
        bool nextBoxOpens;
        Packets later;
        // The server goes before it answered them.
        bool serverGoes;
        Strings read;
        Strings sent;
    };
    const std::vector<Case> cases = {
        {"sent as they came, the next box open", 0, true, asTheyCame, false, {"text c", "key 40"}, leavesForNext},
        {"sent as they came, no box open", 0, false, asTheyCame, false, {}, leaves},
        {"not sent yet, the next box open", kKeys, true, inTheNextContext, false, {"text c", "key 40"},
         plus(leavesForNext, {"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8", "FORWARD_EVENT 39 sync @8",
                              "FORWARD_EVENT 40 sync @8"})},
        {"not sent yet, no box open", kKeys, false, oneAtATime, false, {},
         {"FORWARD_EVENT 39 sync", "FORWARD_EVENT 40 sync", "UNSET_IC_FOCUS", "DESTROY_IC"}},
        {"the server goes, the next box open", kKeys, true, {}, true, {"key 39", "key 40"}, {}},
        {"the server goes, no box open", kKeys, false, {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, c.syncMask);
        type(37);
        receive(server::commit("a"));
        receive(c.syncMask != 0 ? server::syncReply() : server::icValuesReply());
        takeAnswers();
        type(38);
        type(39);
        type(40);
        takeSent();
        // The Return, handed back: as the box reads it, it completes, and
        // the game opens the next one.
        receive(server::handBack(makeKey(38)), false);
        EXPECT_EQ(Strings{"key 38"}, takeAnswers());
        _session->setFocused(false);
        if (c.nextBoxOpens) {
            _session->setFocused(true);
        }
        boxRead();
        EXPECT_EQ(Strings(), takeSent());
        for (const xim::Packet& packet : c.later) {
            receive(packet);
        }
        if (c.serverGoes) {
            _session->end();
        }
        EXPECT_EQ(c.read, takeAnswers());
        EXPECT_EQ(c.sent, takeSent());
    }
}

// A Return may complete the box: a key typed after it waits until the box
// read what the server made of it, even for a server that takes keys as
// they come. The Return completes the box, and the key goes to the next
// box's context, not to the one of the box it was not typed into.
TEST_F(XimSessionTest, AKeyAfterAReturnWaitsUntilTheBoxReadItsAnswer) {
    constexpr uint32_t kReturn = 0xff0d;
    for (const bool typedBeforeTheAnswer : {true, false}) {
        SCOPED_TRACE(typedBeforeTheAnswer ? "typed before the Return's answer" : "typed before the box read it");
        ready(kKeys, 0);
        type(37);
        receive(server::commit("a"));
        receive(server::icValuesReply());
        // Sent as it comes.
        type(36, XCB_KEY_PRESS, kReturn);
        takeSent();
        takeAnswers();
        if (typedBeforeTheAnswer) {
            type(39);
        }
        receive(server::handBack(makeKey(36)), false);
        if (!typedBeforeTheAnswer) {
            _session->submitKey(makeKey(39), 0);
        }
        EXPECT_EQ(Strings(), takeSent());
        // The box reads the Return: it completes, and the game opens the
        // next.
        EXPECT_EQ(Strings{"key 36"}, takeAnswers());
        _session->setFocused(false);
        _session->setFocused(true);
        boxRead();
        EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC"}), takeSent());
        receive(server::icValuesReply());
        receive(server::destroyIcReply());
        receive(server::createIcReply(8));
        receive(server::setEventMask(kKeys, 0, 8));
        receive(server::icValuesReply(8));
        EXPECT_EQ((Strings{"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8", "FORWARD_EVENT 39 @8", "GET_IC_VALUES 13 @8"}),
                  takeSent());
    }
}

// The same for a Return the server does not take, read locally in its
// turn: a key the server takes, typed after it, waits for the box to read
// the Return.
TEST_F(XimSessionTest, AKeyAfterAReturnReadLocallyWaitsUntilTheBoxReadIt) {
    constexpr uint32_t kReturn = 0xff0d;
    ready(kReleases, 0);
    type(38, XCB_KEY_RELEASE);
    takeSent();
    _session->submitKey(makeKey(36), kReturn);
    _session->submitKey(makeKey(39, XCB_KEY_RELEASE), 0);
    receive(server::icValuesReply(), false);
    EXPECT_EQ(Strings(), takeSent());
    EXPECT_EQ(Strings{"key 36"}, takeAnswers());
    _session->setFocused(false);
    _session->setFocused(true);
    boxRead();
    receive(server::destroyIcReply());
    receive(server::createIcReply(8));
    receive(server::setEventMask(kReleases, 0, 8));
    receive(server::icValuesReply(8));
    EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC", "SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8",
                       "FORWARD_EVENT 39 up @8", "GET_IC_VALUES 13 @8"}),
              takeSent());
}

// Typed fast into a chat, the keys of the next lines reach the server in
// the first box's context while boxes open and close: a box closed by a
// Return among them before its context was made leaves the keys typed into
// it to the next box's context.
TEST_F(XimSessionTest, KeysOfABoxClosedBeforeItsContextWasMadeGoToTheNextBox) {
    ready(kKeys, 0);
    type(37);
    receive(server::commit("a"));
    receive(server::icValuesReply());
    // Sent as they come.
    type(38);
    type(39);
    takeSent();
    takeAnswers();
    // Box 1's Return.
    receive(server::handBack(makeKey(38)), false);
    _session->setFocused(false);
    _session->setFocused(true);
    boxRead();
    // Typed into box 2, whose context waits for box 1's to go.
    type(41);
    receive(server::icValuesReply());
    // Box 2's Return, typed before that key.
    receive(server::handBack(makeKey(39)), false);
    _session->setFocused(false);
    _session->setFocused(true);
    boxRead();
    EXPECT_EQ((Strings{"key 38", "key 39"}), takeAnswers());
    receive(server::icValuesReply());
    EXPECT_EQ((Strings{"UNSET_IC_FOCUS", "DESTROY_IC", "CREATE_IC"}), takeSent());
    receive(server::destroyIcReply());
    receive(server::createIcReply(8));
    receive(server::setEventMask(kKeys, 0, 8));
    receive(server::icValuesReply(8));
    EXPECT_EQ((Strings{"SET_IC_FOCUS @8", "GET_IC_VALUES 13 @8", "FORWARD_EVENT 41 @8", "GET_IC_VALUES 13 @8"}),
              takeSent());
    receive(server::commit("k", 0, 8));
    EXPECT_EQ(Strings{"text k"}, takeAnswers());
}

// A server may hand a Return back after its reply to it: uim-xim while an
// answer of its own waits for our reply, ibus-x11 once its engine answered
// (it replies to the request after a key at once, and stamps the keys it
// hands back with time 0). The keys typed after the Return reached the box's
// context by then, where a Hangul engine takes them into a composition that
// ends with the box. When the Return completes the box they go again, in
// order, to the next box's context, as typed into it, and what the old one
// makes of them reaches no box; when the box stays open (a multi-line box)
// it gets what the server answered them.
TEST_F(XimSessionTest, KeysSentAfterAReturnHandedBackLateGoToTheBoxItLeavesOpen) {
    using Packets = std::vector<xim::Packet>;
    constexpr uint32_t kReturn = 0xff0d;
    const auto typeReturn = [this](uint32_t time) {
        typeKey(makeKey(36, XCB_KEY_PRESS, 0, kWindow, time), kReturn);
    };
    struct Case {
        const char* name;
        uint32_t syncMask;
        // Keys typed and the server's word on them, up to the Return it
        // hands back.
        std::function<void()> typed;
        xcb_key_press_event_t handedBack;
        // What the server says before the box read the Return.
        Packets beforeRead;
        // The Return completes the box (else it stays open).
        bool completes;
        // What the server says in the box's context after that.
        Packets later;
        Strings read;
        // The keys the next box's context is sent.
        Strings sentAgain;
    };
    const std::vector<Case> cases = {
        {"one key sent after it, handed back there (uim-xim)", kKeys,
         [&] {
             typeReturn(5000);
             receive(server::syncReply());
             type(42);
         },
         makeKey(36), {server::handBack(makeKey(42), xim::kSynchronous)}, true,
         {server::syncReply(), server::commit("g", xim::kSynchronous)},
         {"key 36", "key 42"}, {"FORWARD_EVENT 42 sync @8"}},
        // NumLock and the keyboard group name no key.
        {"handed back with NumLock and the group turned", kKeys,
         [&] {
             typeReturn(5000);
             receive(server::syncReply());
             type(42);
         },
         makeKey(36, XCB_KEY_PRESS, XCB_MOD_MASK_2 | 0x2000), {server::handBack(makeKey(42), xim::kSynchronous)},
         true, {server::syncReply(), server::commit("g", xim::kSynchronous)},
         {"key 36", "key 42"}, {"FORWARD_EVENT 42 sync @8"}},
        {"keys sent after it taken into a composition, stamped 0 (ibus-x11)", 0,
         [&] {
             typeReturn(5000);
             receive(server::icValuesReply());
             type(36, XCB_KEY_RELEASE);
             receive(server::handBack(makeKey(36, XCB_KEY_RELEASE), xim::kSynchronous));
             receive(server::icValuesReply());
             type(42);
             receive(server::icValuesReply());
             type(42, XCB_KEY_RELEASE);
             receive(server::handBack(makeKey(42, XCB_KEY_RELEASE), xim::kSynchronous));
             receive(server::icValuesReply());
             type(45);
         },
         makeKey(36, XCB_KEY_PRESS, 0, kWindow, 0), {}, true,
         {server::icValuesReply(), server::commit("gk", xim::kSynchronous)},
         {"key 36 up", "key 42 up", "key 36", "key 36 up", "key 42", "key 42 up", "key 45"},
         {"FORWARD_EVENT 36 up @8", "FORWARD_EVENT 42 @8", "FORWARD_EVENT 42 up @8", "FORWARD_EVENT 45 @8"}},
        {"the first of two replied to, named by its time", kKeys,
         [&] {
             typeReturn(5000);
             receive(server::syncReply());
             type(42);
             receive(server::syncReply());
             typeReturn(5100);
             receive(server::syncReply());
             type(45);
         },
         makeKey(36), {}, true,
         {server::syncReply(), server::handBack(makeKey(36, XCB_KEY_PRESS, 0, kWindow, 5100), xim::kSynchronous)},
         {"key 36", "key 42", "key 36", "key 45"},
         {"FORWARD_EVENT 42 sync @8", "FORWARD_EVENT 36 sync @8", "FORWARD_EVENT 45 sync @8"}},
        // A server answers in order: a second Return handed back before the
        // box read the first is the later one's.
        {"the first of two replied to, for keys stamped 0", 0,
         [&] {
             typeReturn(5000);
             receive(server::icValuesReply());
             type(42);
             receive(server::icValuesReply());
             typeReturn(5100);
             receive(server::icValuesReply());
             type(45);
         },
         makeKey(36, XCB_KEY_PRESS, 0, kWindow, 0),
         {server::commit("g", xim::kSynchronous),
          server::handBack(makeKey(36, XCB_KEY_PRESS, 0, kWindow, 0), xim::kSynchronous)},
         true, {server::icValuesReply()}, {"key 36", "key 42", "key 36", "key 45"},
         {"FORWARD_EVENT 42 @8", "FORWARD_EVENT 36 @8", "FORWARD_EVENT 45 @8"}},
        // A Return that commits a composition may be taken by the server,
        // never handed back.
        {"the last of two replied to, for a key stamped 0", 0,
         [&] {
             typeReturn(5000);
             receive(server::icValuesReply());
             receive(server::commit("x", xim::kSynchronous));
             type(42);
             receive(server::icValuesReply());
             typeReturn(5100);
             receive(server::icValuesReply());
             type(45);
         },
         makeKey(36, XCB_KEY_PRESS, 0, kWindow, 0), {}, true, {server::icValuesReply()},
         {"text x", "key 36", "key 45"}, {"FORWARD_EVENT 45 @8"}},
        {"the box stays open", kKeys,
         [&] {
             typeReturn(5000);
             receive(server::syncReply());
             type(42);
         },
         makeKey(36), {server::handBack(makeKey(42), xim::kSynchronous)}, false, {server::syncReply()},
         {"key 36", "key 42"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, c.syncMask);
        c.typed();
        takeSent();
        receive(server::handBack(c.handedBack, xim::kSynchronous), false);
        for (const xim::Packet& packet : c.beforeRead) {
            receive(packet, false);
        }
        collectAnswers();
        if (c.completes) {
            _session->setFocused(false);
            _session->setFocused(true);
        }
        boxRead();
        for (const xim::Packet& packet : c.later) {
            receive(packet);
        }
        if (c.completes) {
            receive(server::destroyIcReply());
            receive(server::createIcReply(8));
            receive(server::setEventMask(kKeys, c.syncMask, 8));
            receive(server::icValuesReply(8));
        }
        // The next box's context hands every key back, one at a time.
        Strings sentAgain;
        for (bool sent = true; sent;) {
            sent = false;
            std::vector<xim::Packet> packets;
            packets.swap(_sent);
            for (const xim::Packet& packet : packets) {
                const std::string described = describeSent(packet);
                if (packet[0] != xim::kForwardEvent || described.find("@8") == std::string::npos) {
                    EXPECT_EQ(std::string::npos, described.find("FORWARD_EVENT")) << described;
                    continue;
                }
                sentAgain.push_back(described);
                const std::optional<xim::ServerMessage> key = xim::readMessage(packet.data(), packet.size());
                receive(server::handBack(key->key, 0, 8));
                receive(c.syncMask != 0 ? server::syncReply(8) : server::icValuesReply(8));
                sent = true;
            }
        }
        EXPECT_EQ(c.sentAgain, sentAgain);
        EXPECT_EQ(c.read, takeAnswers());
    }
}

// A server that goes leaves the keys it did not reply to. It reads keys in
// order: text that reached the box before its reply to a key (to the request
// after it, or to the key itself) is that key's or one before it, or the
// server's own. So the first key not replied to when text came is the
// server's, never typed twice. A key handed back names itself (its key code,
// modifiers but for Caps Lock, NumLock and the keyboard group, and time): it
// is the server's, whatever its turn, and one that is none of the waiting
// keys (the server's own, or one it replied to) is no waiting key's. The
// other keys are read locally, in order.
TEST_F(XimSessionTest, EndReadsLocallyInOrderTheKeysTheServerCannotHaveAnswered) {
    using Packets = std::vector<xim::Packet>;
    struct Case {
        const char* name;
        uint32_t syncMask;
        // What the server sent once the first two keys were typed, before
        // the third.
        Packets answered;
        Strings answers;
        // The modifier NumLock is bound to on the display.
        uint16_t numLockModifier = XCB_MOD_MASK_2;
    };
    // The key before, answered and replied to, is the same as the first
    // waiting one but for its time; each key has a time of its own.
    const xcb_key_press_event_t before = makeKey(38, XCB_KEY_PRESS, 0, kWindow, 5000);
    const xcb_key_press_event_t first = makeKey(38, XCB_KEY_PRESS, 0, kWindow, 5010);
    const xcb_key_press_event_t second = makeKey(39, XCB_KEY_RELEASE, 0, kWindow, 5020);
    const xcb_key_press_event_t third = makeKey(40, XCB_KEY_PRESS, 0, kWindow, 5030);
    xcb_key_press_event_t secondStamped = second;
    secondStamped.time = 0;
    xcb_key_press_event_t secondLater = second;
    secondLater.time = 5025;
    xcb_key_press_event_t secondShifted = second;
    secondShifted.state = kShift;
    // A server that makes the key anew from its own idea of the locks and
    // the keyboard group.
    const auto secondWith = [&second](uint16_t state, uint32_t time) {
        xcb_key_press_event_t key = second;
        key.state = state;
        key.time = time;
        return key;
    };
    const std::vector<Case> cases = {
        {"nothing answered", 0, {}, {"key 38", "key 39 up", "key 40"}},
        {"a commit after two keys were sent", 0, {server::commit("t")}, {"text t", "key 39 up", "key 40"}},
        {"a commit, then the reply to the first key", 0, {server::commit("t"), server::icValuesReply()},
         {"text t", "key 39 up", "key 40"}},
        {"the reply to the first key, then a commit", 0, {server::icValuesReply(), server::commit("t")},
         {"text t", "key 40"}},
        {"a commit after the replies to both", 0,
         {server::icValuesReply(), server::icValuesReply(), server::commit("t")}, {"text t", "key 40"}},
        // The second key still waited to be sent.
        {"a commit while a synchronous key waited", kKeys, {server::commit("t")},
         {"text t", "key 39 up", "key 40"}},
        {"a synchronous key answered and replied to", kKeys, {server::commit("t"), server::syncReply()},
         {"text t", "key 39 up", "key 40"}},
        {"a synchronous key handed back", kKeys, {server::handBack(first, xim::kSynchronous)},
         {"key 38", "key 39 up", "key 40"}},
        {"the first key handed back", 0, {server::handBack(first)}, {"key 38", "key 39 up", "key 40"}},
        // Handed back out of turn, the second key is the server's; the
        // first, which it never answered, is read here.
        {"the second key handed back before the first's reply", 0, {server::handBack(second)},
         {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back, then the first", 0, {server::handBack(second), server::handBack(first)},
         {"key 39 up", "key 38", "key 40"}},
        {"a commit, then the second key handed back", 0, {server::commit("t"), server::handBack(second)},
         {"text t", "key 39 up", "key 40"}},
        // The commit is the first key's: the second is answered already.
        {"the second key handed back, then a commit", 0, {server::handBack(second), server::commit("t")},
         {"key 39 up", "text t", "key 40"}},
        {"the reply to the first key, then the second handed back", 0,
         {server::icValuesReply(), server::handBack(second)}, {"key 39 up", "key 40"}},
        // A server may stamp a key it hands back itself: at time 0, or
        // after the key was typed.
        {"the second key handed back at time 0", 0, {server::handBack(secondStamped)},
         {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back stamped later", 0, {server::handBack(secondLater)},
         {"key 39 up", "key 38", "key 40"}},
        // None of the waiting keys: the server's own.
        {"another key handed back", 0, {server::handBack(makeKey(50, XCB_KEY_PRESS, 0, kWindow, 5015))},
         {"key 50", "key 38", "key 39 up", "key 40"}},
        {"the second key with other modifiers handed back", 0, {server::handBack(secondShifted)},
         {"key 39 up", "key 38", "key 39 up", "key 40"}},
        {"the second key handed back with Caps Lock on", 0,
         {server::handBack(secondWith(XCB_MOD_MASK_LOCK, second.time))}, {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back with NumLock on", 0, {server::handBack(secondWith(XCB_MOD_MASK_2, second.time))},
         {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back in another keyboard group", 0,
         {server::handBack(secondWith(kGroup2, second.time))}, {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back at time 0, NumLock on, in the fourth group", 0,
         {server::handBack(secondWith(XCB_MOD_MASK_2 | kGroup4, 0))}, {"key 39 up", "key 38", "key 40"}},
        {"the second key handed back with NumLock on, bound to Mod3", 0,
         {server::handBack(secondWith(XCB_MOD_MASK_3, second.time))}, {"key 39 up", "key 38", "key 40"},
         XCB_MOD_MASK_3},
        // Mod2 is another modifier where NumLock is not bound to it.
        {"the second key handed back with Mod2 on, NumLock bound to Mod3", 0,
         {server::handBack(secondWith(XCB_MOD_MASK_2, second.time))}, {"key 39 up", "key 38", "key 39 up", "key 40"},
         XCB_MOD_MASK_3},
        // The key before, the same as the first but for its time: its answer,
        // late, is no waiting key's.
        {"the key replied to handed back", 0, {server::handBack(before)},
         {"key 38", "key 38", "key 39 up", "key 40"}},
        {"the key replied to handed back, then a commit", 0, {server::handBack(before), server::commit("t")},
         {"key 38", "text t", "key 39 up", "key 40"}},
        {"a commit for a context that is gone", 0, {server::commit("z", 0, kIcid + 1)},
         {"key 38", "key 39 up", "key 40"}},
        {"a key handed back for a context that is gone", 0, {server::handBack(second, 0, kIcid + 1)},
         {"key 38", "key 39 up", "key 40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XimSession::Setup setup = defaultSetup();
        setup.numLockModifier = c.numLockModifier;
        ready(kKeys, c.syncMask, setup);
        // A server that answers without waiting gets keys as they come.
        typeKey(before);
        receive(server::commit("a"));
        receive(c.syncMask != 0 ? server::syncReply() : server::icValuesReply());
        takeAnswers();
        typeKey(first);
        typeKey(second);
        for (const xim::Packet& packet : c.answered) {
            receive(packet);
        }
        typeKey(third);
        takeSent();
        _session->end();
        EXPECT_EQ(c.answers, takeAnswers());
        // Gone, the server is neither answered nor heard.
        receive(server::syncReply());
        receive(server::commit("z", xim::kSynchronous));
        EXPECT_EQ(Strings(), takeAnswers());
        EXPECT_EQ(Strings(), takeSent());
    }
}

// One key code pressed in one keyboard group, then in another (two letters
// on a us,ru layout), both sent; the server hands one back stamped 0, then
// goes. The waiting key exactly like it is the one it answers, and the box
// gets each letter once; only where none is, the lock and group bits are
// left out, and it answers the first that may be it.
TEST_F(XimSessionTest, AKeyHandedBackAnswersTheWaitingKeyOfItsOwnGroupFirst) {
    const struct {
        const char* name;
        uint16_t handedBackState;
        Strings answers;
    } cases[] = {
        {"the second group's handed back", kGroup2, {"key 38 group 2", "key 38 group 1"}},
        {"the first group's handed back", 0, {"key 38 group 1", "key 38 group 2"}},
        {"a group neither was typed in handed back", kGroup4, {"key 38 group 4", "key 38 group 2"}},
    };
    _answersWithGroups = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, 0);
        // A server that answers without waiting gets keys as they come.
        typeKey(makeKey(38, XCB_KEY_PRESS, 0, kWindow, 5000));
        receive(server::commit("a"));
        receive(server::icValuesReply());
        takeAnswers();
        typeKey(makeKey(38, XCB_KEY_PRESS, 0, kWindow, 5010));
        typeKey(makeKey(38, XCB_KEY_PRESS, kGroup2, kWindow, 5020));
        receive(server::handBack(makeKey(38, XCB_KEY_PRESS, c.handedBackState, kWindow, 0)));
        _session->end();
        EXPECT_EQ(c.answers, takeAnswers());
    }
}

// A box that closes while its keys wait for the server gets them read
// locally first, in order; the server's later word on them reaches no box.
TEST_F(XimSessionTest, AClosingBoxReadsItsWaitingKeysLocally) {
    using Packets = std::vector<xim::Packet>;
    struct Case {
        const char* name;
        uint32_t forwardMask;
        uint32_t syncMask;
        // Before the keys are typed, and after them.
        std::function<void()> before;
        Packets answered;
        Strings read;
        // What the server says as the box closes.
        Packets later;
    };
    // A key the server answers before its reply: keys go to it as they come.
    const auto keysGoAsTheyCome = [this] {
        type(37);
        receive(server::commit("a"));
        receive(server::icValuesReply());
        takeAnswers();
    };
    const std::vector<Case> cases = {
        {"waiting for the box's context",
         kKeys,
         0,
         [this] {
             _session->setFocused(false);
             _session->setFocused(true);
         },
         {},
         {"key 38", "key 39 up", "key 40"},
         {server::destroyIcReply(), server::createIcReply(8), server::icValuesReply(8)}},
        {"sent and not answered", kKeys, 0, [] {}, {}, {"key 38", "key 39 up", "key 40"},
         {server::commit("a"), server::icValuesReply()}},
        {"the first answered", kKeys, 0, [] {}, {server::commit("a")}, {"text a", "key 39 up", "key 40"},
         {server::icValuesReply()}},
        {"sent synchronously", kKeys, kKeys, [] {}, {}, {"key 38", "key 39 up", "key 40"},
         {server::commit("a", xim::kSynchronous), server::syncReply()}},
        {"not taken, behind one not answered", kPresses, 0, [] {}, {}, {"key 38", "key 39 up", "key 40"},
         {server::commit("a"), server::icValuesReply()}},
        // The second, handed back out of turn, is the server's; the first
        // and third are read here.
        {"the second handed back out of turn",
         kKeys,
         0,
         keysGoAsTheyCome,
         {server::handBack(makeKey(39, XCB_KEY_RELEASE))},
         {"key 39 up", "key 38", "key 40"},
         {server::commit("b"), server::icValuesReply(), server::icValuesReply(), server::icValuesReply()}},
        {"the second handed back out of turn, its locks and keyboard group changed",
         kKeys,
         0,
         keysGoAsTheyCome,
         {server::handBack(makeKey(39, XCB_KEY_RELEASE, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | kGroup2))},
         {"key 39 up", "key 38", "key 40"},
         {server::commit("b"), server::icValuesReply(), server::icValuesReply(), server::icValuesReply()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(c.forwardMask, c.syncMask);
        c.before();
        type(38);
        type(39, XCB_KEY_RELEASE);
        type(40);
        for (const xim::Packet& packet : c.answered) {
            receive(packet);
        }
        takeSent();
        _session->readWaitingKeys();
        EXPECT_EQ(c.read, takeAnswers());
        for (const xim::Packet& packet : c.later) {
            receive(packet);
        }
        _session->setFocused(false);
        EXPECT_EQ(Strings(), takeAnswers());
        for (const std::string& sent : takeSent()) {
            EXPECT_EQ(std::string::npos, sent.find("FORWARD_EVENT 40"));
        }
    }
}

// A pause from a signal waits while the open box's keys wait for the
// server's word on them (or for their turn), so that the box hidden then
// has them.
TEST_F(XimSessionTest, KeysWaitUntilTheServerIsDoneWithThemOrTheirBoxCloses) {
    struct Case {
        const char* name;
        uint32_t syncMask;
        std::function<void()> steps;
        bool waiting;
    };
    const std::vector<Case> cases = {
        {"nothing typed", 0, [] {}, false},
        {"a key sent", 0, [this] { type(38); }, true},
        {"a key answered, its reply to come", kKeys,
         [this] {
             type(38);
             receive(server::commit("a"));
         },
         true},
        {"a key answered and replied to", kKeys,
         [this] {
             type(38);
             receive(server::commit("a"));
             receive(server::syncReply());
         },
         false},
        {"its answer not taken yet", kKeys,
         [this] {
             type(38);
             receive(server::commit("a"), false);
             receive(server::syncReply(), false);
         },
         true},
        {"a key behind one replied to", kKeys,
         [this] {
             type(38);
             type(39);
             receive(server::commit("a"));
             receive(server::syncReply());
         },
         true},
        {"a key waiting for its box's context", 0,
         [this] {
             _session->setFocused(false);
             _session->setFocused(true);
             type(38);
         },
         true},
        {"keys read locally as their box closes", 0,
         [this] {
             type(38);
             type(39);
             _session->readWaitingKeys();
             collectAnswers();
         },
         false},
        {"the box closed", 0,
         [this] {
             type(38);
             _session->setFocused(false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(kKeys, c.syncMask);
        c.steps();
        EXPECT_EQ(c.waiting, _session->hasWaitingKeys());
    }
}

TEST_F(XimSessionTest, KeysWaitForTheOnKey) {
    struct Case {
        const char* name;
        uint32_t keysym;
        uint8_t type;
        uint16_t state;
        bool turnsOn;
    };
    const std::vector<Case> cases = {
        {"Ctrl+space", kSpace, XCB_KEY_PRESS, kControl, true},
        // Modifiers outside the key's mask do not matter.
        {"Ctrl+space with NumLock", kSpace, XCB_KEY_PRESS, kControl | kNumLock, true},
        {"space", kSpace, XCB_KEY_PRESS, 0, false},
        {"Ctrl+a", 0x61, XCB_KEY_PRESS, kControl, false},
        {"Ctrl+space released", kSpace, XCB_KEY_RELEASE, kControl, false},
        // An off-key while off is a key.
        {"Shift+space", kSpace, XCB_KEY_PRESS, kShift, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readyWithTriggerKeys();
        type(65, c.type, c.keysym, c.state);
        EXPECT_EQ(c.turnsOn ? Strings{"TRIGGER_NOTIFY on 0"} : Strings(), takeSent());
        EXPECT_EQ(c.turnsOn ? Strings() : Strings{"key " + keyName(makeKey(65, c.type))}, takeAnswers());
    }
}

TEST_F(XimSessionTest, OnceTurnedOnTheServerIsForwardedKeys) {
    struct Case {
        const char* name;
        // What the server asks for while turning on.
        std::optional<xim::Packet> eventMask;
        Strings forwarded;
    };
    const std::vector<Case> cases = {
        {"no event mask", std::nullopt, {"FORWARD_EVENT 38", "GET_IC_VALUES " + std::to_string(kFilterEvents)}},
        {"synchronous keys", server::setEventMask(kKeys, kKeys), {"FORWARD_EVENT 38 sync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readyWithTriggerKeys();
        type(65, XCB_KEY_PRESS, kSpace, kControl);
        type(38, XCB_KEY_PRESS, 0x61);
        EXPECT_EQ(Strings{"TRIGGER_NOTIFY on 0"}, takeSent());
        if (c.eventMask) {
            receive(*c.eventMask);
        }
        receive(server::triggerNotifyReply());
        EXPECT_EQ(c.forwarded, takeSent());
        // The on-key is told, not typed.
        EXPECT_EQ(Strings(), takeAnswers());
    }
}

TEST_F(XimSessionTest, EachBoxsContextStartsOff) {
    readyWithTriggerKeys();
    type(65, XCB_KEY_PRESS, kSpace, kControl);
    receive(server::triggerNotifyReply());
    type(38, XCB_KEY_PRESS, 0x61);
    EXPECT_EQ((Strings{"TRIGGER_NOTIFY on 0", "FORWARD_EVENT 38", "GET_IC_VALUES 13"}), takeSent());
    receive(server::icValuesReply());
    nextBox(8);
    receive(server::icValuesReply(8));
    takeSent();
    type(38, XCB_KEY_PRESS, 0x61);
    EXPECT_EQ(Strings(), takeSent());
    EXPECT_EQ(Strings{"key 38"}, takeAnswers());
}

TEST_F(XimSessionTest, AnOffKeyWhileOnTurnsItOff) {
    readyWithTriggerKeys();
    type(65, XCB_KEY_PRESS, kSpace, kControl);
    receive(server::triggerNotifyReply());
    takeSent();

    type(65, XCB_KEY_PRESS, kSpace, kShift);
    type(38, XCB_KEY_PRESS, 0x61);
    EXPECT_EQ(Strings{"TRIGGER_NOTIFY off 1"}, takeSent());
    receive(server::triggerNotifyReply());
    EXPECT_EQ(Strings(), takeSent());
    EXPECT_EQ(Strings{"key 38"}, takeAnswers());
    type(39, XCB_KEY_PRESS, 0x62);
    EXPECT_EQ(Strings(), takeSent());
    EXPECT_EQ(Strings{"key 39"}, takeAnswers());
}
