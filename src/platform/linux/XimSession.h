#pragma once

// One connection of keel's XIM client to an input method's server, at the
// protocol's level: the handshake (connect, open in the user's locale,
// encoding, input style, input context), the keys it is sent and what it
// answers. The X side (finding the server, moving packets, hearing it go)
// is X11InputMethodClient's; this takes packets and writes packets.
//
// Keys go to the server one at a time, and each waits for a reply: to the
// key itself when the server asks for keys synchronously (its sync mask),
// else to a request sent right after it, which the server answers once it
// has answered the key (fcitx-like servers hold a synchronous key that
// makes no answer). What arrives while a key waits is that key's answer.
// So every answer belongs to the box the key was typed into, and a box
// that closed gets no answer of its keys, nor does the next box (whatever
// X time a key has).
// Keys typed while one waits queue behind it, in order; keys the server
// does not take are read by the locale's input method in their turn. When
// the server goes, its unanswered keys are read that way too, into the box
// they were typed into while it stays open.
//
// A server that registers trigger keys (dynamic event flow) asks for keys
// only once it is turned on: a key press that matches an on-key is told to
// it (XIM_TRIGGER_NOTIFY) instead of typed, and one that matches an off-key
// while it takes keys turns it off.

#include <xcb/xproto.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/XimProtocol.h"

namespace keel {

class XimSession {
public:
    // What the open box gets, in order.
    struct Answer {
        // A key to read with the locale's input method: handed back by the
        // server, not taken by it, or left unanswered when it went.
        bool isKey = false;
        xcb_key_press_event_t key{};
        // Or text the server committed (in UTF-8, or in compound text),
        // with the key symbol it named (0: none).
        std::string text;
        bool compoundText = false;
        uint32_t keysym = 0;
    };

    struct Setup {
        // The locale's name the server is opened in.
        std::string locale;
        // The window whose keys these are.
        xcb_window_t clientWindow = 0;
        // The display's key codes: a key handed back outside them is none.
        uint8_t minKeycode = 8;
        uint8_t maxKeycode = 255;
        // Whether the box is open (its keys are the ones sent).
        bool focused = false;
    };

    using Send = std::function<void(const xim::Packet&)>;

    XimSession(Setup setup, Send send);

    // Sends XIM_CONNECT.
    void start();
    // One packet from the server.
    void receive(const uint8_t* data, size_t size);

    // True once the input context exists: keys go to the session.
    bool isReady() const { return _state == State::Ready; }
    // True when the server refused a step of the handshake: this server
    // takes no keys of this session.
    bool hasFailed() const { return _state == State::Failed; }
    // True while the handshake goes on (what the client times).
    bool isConnecting() const { return !isReady() && !hasFailed() && _state != State::Ended; }

    // A key event for the open box while ready, with the key symbol it has
    // without an input method (for the trigger keys).
    void submitKey(const xcb_key_press_event_t& key, uint32_t keysym);
    // The box opened (true) or closed (false).
    void setFocused(bool focused);
    // The server went: the open box's keys it left unanswered become
    // answers to read locally, in order. The session sends nothing more.
    void end();
    // Tells the server the client leaves (no answer is waited for).
    void disconnect();

    std::vector<Answer> takeAnswers();

private:
    enum class State { Idle, Connecting, Opening, Negotiating, QueryingStyles, CreatingContext, Ready, Failed, Ended };

    struct Request {
        enum class Kind { Key, TriggerOn, TriggerOff, Focus, Unfocus };
        Kind kind = Kind::Key;
        xcb_key_press_event_t key{};
        uint32_t keysym = 0;
        // The box it was typed into.
        uint64_t box = 0;
        uint32_t triggerIndex = 0;
        // Sent, waiting for its reply (to it, or to the request after it);
        // answered by the server at least once.
        bool sent = false;
        bool synchronous = false;
        bool answered = false;
    };

    void send(const xim::Packet& packet);
    void handle(const xim::ServerMessage& message);
    void opened(const xim::ServerMessage& reply);
    void createContext(uint32_t style);
    void fail();

    // Sends what waits at the head of the queue while nothing waits for a
    // reply.
    void pump();
    // The head's reply came.
    void completeHead();
    void answer(Answer answer, bool synchronous);
    bool isValidKey(const xcb_key_press_event_t& key) const;
    bool takesKey(uint8_t type) const;
    // The head request's kind now: a key press that matches a trigger key
    // turns the server on or off.
    void classify(Request& request) const;
    void readLocally(const Request& request);

    Setup _setup;
    Send _send;
    State _state = State::Idle;
    uint16_t _imid = 0;
    uint16_t _icid = 0;
    uint16_t _inputStyleId = 0;
    uint16_t _clientWindowId = 0;
    uint16_t _focusWindowId = 0;
    uint16_t _filterEventsId = 0;
    bool _hasFilterEvents = false;
    uint16_t _queryInputStyleId = 0;
    bool _hasQueryInputStyle = false;
    uint32_t _forwardMask = 0;
    uint32_t _syncMask = 0;
    // The server chose UTF-8 (else compound text).
    bool _utf8 = false;
    std::vector<xim::TriggerKey> _onKeys;
    std::vector<xim::TriggerKey> _offKeys;
    // The open box's number; each box that opens gets the next one.
    uint64_t _box = 0;
    std::deque<Request> _requests;
    std::vector<Answer> _answers;
};

} // namespace keel
