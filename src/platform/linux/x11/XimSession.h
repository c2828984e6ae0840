#pragma once

// One connection of keel's XIM client to an input method's server, at the
// protocol's level: the handshake (connect, open in the user's locale,
// encoding, input style), once per connection; an input context for each
// box, as Xlib applications give each text field one; the keys it is sent
// and what it answers. The X side (finding the server, moving packets,
// hearing it go) is X11InputMethodClient's; this takes packets and writes
// packets.
//
// A box's context is created when the box opens and destroyed when it
// closes (after its focus is unset), so the server starts each box as it
// starts a fresh context. Every answer names its context: what comes for
// the context of a box that closed reaches no box, whatever its timing,
// but for the keys typed after the key that closed it (a Return the server
// answered while more keys were on their way). Those are not the closed
// box's: they go to the box open when they are read (a chat's next line),
// as they would without a server, or to none. So that they reach the next
// box's context (a trigger key typed there turns that one on, a word is
// composed whole), a key is sent only once the box has read the answers
// to the keys before it (answersRead), and not while a Return before it
// waits for its answer. Those already sent (a key the server handed back
// as a Return) are answered in the closed box's context, which goes once
// they are. Keys typed before the box's context exists wait for it, in
// order.
//
// A server may hand a key back after its reply to it: uim-xim while an
// answer of its own waits for our reply, ibus-x11 whenever its engine is
// slower than its reply to the request after the key. A Return replied to
// without being handed back may so still complete the box once the keys
// typed after it reached the box's context (where a Hangul engine takes
// them into a composition that ends with the box). So the keys sent after
// such a Return are kept. When it is handed back, the context's later
// answers wait until the box read it: if it completed the box, they reach
// no box, and the keys sent after it go again, in order, to the next box's
// context, as typed into it; else the box gets them. A key press sent after
// it that the server hands back shows that it took the Return (committing
// a composition), as it answers key presses in order.
//
// Keys go to a server that asks for them synchronously (its sync mask) one
// at a time, each waiting for the reply to itself. To any other server
// each key goes followed by a request whose reply ends the key's answers
// (fcitx-like servers hold a synchronous key that makes no answer); the
// replies come in order. Such a server may still answer keys with the
// synchronous flag, as the protocol's on-demand-synchronous flow has it
// and IMdkit's servers always do: it then waits for our reply, and a key
// that reaches it meanwhile should wait there too, but gcin loses it or
// takes it mid-answer, which breaks it. So keys go one at a time
// (the next once the one before is answered) until the server answers a
// key without the flag; from then on they go as they come, until it
// answers one with the flag. A key the server ends without an answer was
// taken by it (into a composition, or lost while it waited for our reply):
// it is never read here as well. Keys the server does not take are read by
// the locale's input method in their turn, after the answers to the keys
// before them. When the server goes, the open box's unanswered keys are
// read that way too, in order, as are those of a box that closes before
// the server answered them, or whose context the server refused to make
// (the next box asks for one again).
//
// While a request waits for its reply, the server's silence is timed
// (silentSince): the client leaves a server that says nothing for too
// long, but not one that is busy answering the keys before. Only a reply
// counts: text the server commits while a key waits may be its own, not
// the key's (and so is a key it hands back that is not the one waiting).
// For the same reason only a key it replied to tells how it answers keys
// (whether the next may go before it answered the one before).
// A server that goes, or is left, leaves the keys it did not reply to. It
// reads keys in order, so text it sends before its reply to a key answers
// that key or those before it: the first of them counts as answered once
// text reached the box while it waited (it is never typed twice). A key it
// hands back names itself (key code, modifiers, time; Caps Lock, NumLock
// and the keyboard group count only between keys it may be): it answers the
// waiting key it is, and no other; one that is none of them (the server's
// own, or a late answer to a key it replied to) answers none. The keys no
// answer counts for are read locally, in order (see noteAnswered and
// handedBackKey).
//
// A server that registers trigger keys (dynamic event flow) asks for keys
// only once it is turned on: a key press that matches an on-key is told to
// it (XIM_TRIGGER_NOTIFY) instead of typed, and one that matches an off-key
// while it takes keys turns it off. It is on or off for each context.

#include <xcb/xproto.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/XimProtocol.h"

namespace keel {

class XimSession {
public:
    using Clock = std::chrono::steady_clock;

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
        // The modifier NumLock is bound to (its bit in a key's state; 0:
        // none).
        uint16_t numLockModifier = XCB_MOD_MASK_2;
        // Whether a box is open (its keys are the ones sent).
        bool focused = false;
        // When requests are sent (tests give their own).
        std::function<Clock::time_point()> now = Clock::now;
    };

    using Send = std::function<void(const xim::Packet&)>;

    XimSession(Setup setup, Send send);

    // Sends XIM_CONNECT.
    void start();
    // One packet from the server.
    void receive(const uint8_t* data, size_t size);

    // True once the handshake is done: the open box's keys go to the
    // session (they wait for its context while it is being created).
    bool isReady() const { return _state == State::Ready; }
    // True when the server refused a step of the handshake: this server
    // takes no keys of this session.
    bool hasFailed() const { return _state == State::Failed; }
    // True once the session ended: the client left, or the server said it
    // goes.
    bool hasEnded() const { return _state == State::Ended; }
    // True while the handshake goes on.
    bool isConnecting() const { return _state != State::Idle && !isReady() && !hasFailed() && !hasEnded(); }
    // While a request waits for its reply: since when the server has said
    // nothing that answers one (the oldest waiting request's sending, or
    // the server's last reply after it); nothing while none waits.
    std::optional<Clock::time_point> silentSince() const;

    // A key event for the open box while ready (else it is not taken),
    // with the key symbol it has without an input method (for the trigger
    // keys).
    void submitKey(const xcb_key_press_event_t& key, uint32_t keysym);
    // A box opened (true: its context is created) or closed (false: its
    // context is destroyed).
    void setFocused(bool focused);
    // The open box is closing: its keys that still wait (for its context or
    // for the server's answer) are read locally now, in order, so that the
    // box gets them; what the server answers them later reaches no box. A
    // key the server already sent something for is left to it (its reply
    // may be on its way).
    void readWaitingKeys();
    // The server went: the open box's keys it did not reply to, but for
    // the one its text may have answered and those it handed back, become
    // answers to read locally, in order. The session sends nothing more.
    void end();
    // Tells the server the client leaves (no answer is waited for).
    void disconnect();

    std::vector<Answer> takeAnswers();
    // True while keys typed into the open box wait for the server's word
    // on them (or for their turn), or answers wait to be taken.
    bool hasWaitingKeys() const;
    // The open box read all answers taken: the keys typed after them, held
    // until then, go to the context the box's reading left open (a Return
    // among the answers may have completed the box).
    void answersRead();

private:
    enum class State { Idle, Connecting, Opening, Negotiating, QueryingStyles, Ready, Failed, Ended };

    struct Request {
        // Fence: a request after a context's creation, whose reply tells
        // that what the server says of the new context (its event mask)
        // came before the keys that waited for it are sent.
        enum class Kind { CreateContext, Focus, Fence, Unfocus, DestroyContext, Key, TriggerOn, TriggerOff };
        enum class Progress {
            Queued,
            // Sent, waiting for its reply.
            Sent,
            // A key the server does not take: read locally once the keys
            // before it are answered.
            Local,
        };
        Kind kind = Kind::Key;
        Progress progress = Progress::Queued;
        // The box it is for.
        uint64_t box = 0;
        xcb_key_press_event_t key{};
        uint32_t keysym = 0;
        uint32_t triggerIndex = 0;
        bool synchronous = false;
        // The server sent something for the key while it waited (its text,
        // text of the server's own, or the key handed back): its reply may
        // be on its way.
        bool answered = false;
        // Text that reached a box while it was the first key not replied
        // to may be what the server made of it (see noteAnswered), or the
        // server handed it back (handedBackKey): it is not read here when
        // the server goes.
        bool mayBeAnswered = false;
        // An answer without the synchronous flag came while it waited.
        bool answeredWithoutFlag = false;
        // Read locally already (its box closed): what the server answers to
        // it reaches no box.
        bool readHere = false;
        // Typed after the key that closed its box (a Return the server
        // answered after the key was sent): its text goes to the box open
        // when it is read, if any. Sent already, it is answered in its box's
        // context; else it goes to the next box's context once that box
        // opens (or to its own box's, while no box is open).
        bool carried = false;
        // The server handed it back.
        bool handedBack = false;
        // Replied to before the server handed it back: it may still be.
        bool repliedFirst = false;
        // Its number in the order keys were typed (a key sent again gets a
        // new one).
        uint64_t serial = 0;
        Clock::time_point sentAt;
    };

    // A box's input context, from its creation until the server replied to
    // its destruction.
    struct Context {
        uint64_t box = 0;
        // The server's id for it, once it replied to its creation.
        uint16_t icid = 0;
        bool created = false;
        // Its box closed.
        bool closed = false;
        // The server refused to make it: the box's keys are read locally.
        bool refused = false;
        uint32_t forwardMask = 0;
        uint32_t syncMask = 0;
        // A Return the server replied to without handing it back, and the
        // keys sent to the context after it, in order (Returns among them
        // replied to so too). Empty while there is none.
        std::vector<Request> sentSinceReturn;
        // One of those Returns was handed back after its reply (this key
        // came back): the context's later answers wait until the box read
        // it.
        bool returnHandedBackLate = false;
        xcb_key_press_event_t lateReturn{};
        // Returns of those handed back after it meanwhile.
        size_t laterReturns = 0;
    };

    void send(const xim::Packet& packet);
    void sendStep(const xim::Packet& packet);
    void handle(const xim::ServerMessage& message);
    void handleError(const xim::ServerMessage& message);
    void opened(const xim::ServerMessage& reply);
    void stylesKnown(uint32_t style);
    void fail();
    // The server refused the context being created: its box's keys are
    // read locally.
    void refuseContext(std::deque<Request>::iterator creation);

    Context* contextOfBox(uint64_t box);
    Context* contextOfIcid(uint16_t icid);
    bool isOpenBox(uint64_t box) const { return _setup.focused && box == _box; }
    // Whether what the key means goes to the open box.
    bool reachesOpenBox(const Request& request) const {
        return _setup.focused && (request.carried || request.box == _box);
    }
    // Keys carried from the box that still wait for its context.
    bool hasCarriedKeys(uint64_t box) const;
    // The box's context comes; it is focused once it exists.
    void openContext();
    // The request whose reply ends a key's answers (or a new context's
    // word).
    void sendFence(uint16_t icid);
    void queue(Request::Kind kind, uint64_t box);
    // The closing box's context goes: what of it is not sent is dropped.
    void closeContext();
    // The context and every request for it.
    void forgetContext(uint64_t box);

    // Sends what waits, in order, up to a request that must be replied to
    // before anything after it is sent; then hands on the keys read
    // locally whose turn came.
    void pump();
    void emitLocalKeys();
    // The first request sent of this kind for this box, waiting.
    std::deque<Request>::iterator sentRequest(uint64_t box, bool (*isKind)(Request::Kind));
    void complete(std::deque<Request>::iterator request);
    // The server replied to a request: its silence ends.
    void heard() { _answeredAt = _setup.now(); }
    // The server sent an answer (for a key of any context, or of its own),
    // with or without the synchronous flag.
    void answerFlowSeen(uint16_t flag);
    // The server replied to a key: one it answered without the flag shows
    // that it does not wait for our reply.
    void keyReplied(const Request& key);
    // Text reached the box: the key of the box's context it may be the
    // server's word on.
    void noteAnswered(uint64_t box);
    // The box's waiting key that a key the server handed back is, if any.
    std::deque<Request>::iterator handedBackKey(uint64_t box, const xcb_key_press_event_t& key);
    // The modifier bits a server may remake: a key handed back that differs
    // from a key sent only in them may still be it.
    uint16_t unnamedModifiers() const;
    // Keys go to the server as they come, without waiting for the answers
    // to the one before.
    bool sendsKeysAsTheyCome() const { return _answerFlow == AnswerFlow::Asynchronous; }
    // What the server sent for a context: the open box's, else nobody's.
    void answer(Context& context, Answer answer, bool synchronous);
    // The server replied to a key of the context: a Return it did not hand
    // back is kept, with the keys sent after it.
    void keepReturnReplied(Context& context, const Request& key);
    // A request sent to the context goes with the keys kept after a Return
    // (while one is kept).
    static void keepSentAfterReturn(Context& context, const Request& request);
    // Whether a key handed back (and matching no waiting key) is one of the
    // kept Returns.
    bool isKeptReturn(const Context& context, const xcb_key_press_event_t& key) const;
    // Keeps only the keys sent after the Return handed back late: the one
    // of its time; else (a server that stamps keys itself) of those not
    // typed after its stamp, the last but one for each handed back after
    // it, as the server answers in order and a Return it took (committing
    // a composition) is never handed back.
    void keepKeysAfterLateReturn(Context& context) const;
    // Drops the kept keys before the one at `from`, and those from it on
    // before the next Return kept.
    static void forgetKeptKeys(Context& context, size_t from);
    // The box closes after a Return handed back late: the keys kept after
    // it go again, in order, to the next box's context; what the server
    // answers to them in this one reaches no box.
    void sendAgainToNextBox(Context& context);
    // The open box's context, if any.
    Context* contextOfOpenBox();
    // The answers held after a Return handed back late go to the box.
    void releaseHeldAnswers();
    // A key typed into a box (a trigger key included).
    static bool isTyped(Request::Kind kind);
    bool isValidKey(const xcb_key_press_event_t& key) const;
    // A Return (or Enter) key press: it may complete the box.
    static bool isReturnPress(const Request& request);
    static bool takesKey(const Context& context, uint8_t type);
    // The request's kind now: a key press that matches a trigger key turns
    // the server on or off.
    void classify(const Context& context, Request& request) const;
    void readLocally(const Request& request);

    Setup _setup;
    Send _send;
    State _state = State::Idle;
    // When the handshake's step waiting for its reply was sent.
    Clock::time_point _stepSentAt;
    // When the server last replied to a request.
    Clock::time_point _answeredAt;
    uint16_t _imid = 0;
    uint16_t _inputStyleId = 0;
    uint16_t _clientWindowId = 0;
    uint16_t _focusWindowId = 0;
    uint16_t _filterEventsId = 0;
    bool _hasFilterEvents = false;
    uint16_t _queryInputStyleId = 0;
    bool _hasQueryInputStyle = false;
    uint32_t _inputStyle = 0;
    // The masks the server set for all its contexts.
    uint32_t _forwardMask = 0;
    uint32_t _syncMask = 0;
    // The server chose UTF-8 (else compound text).
    bool _utf8 = false;
    // How the server answers keys (commits, keys handed back): until it
    // replied to a key it answered without the synchronous flag, and from
    // the first answer that comes with it, the server is taken to wait for
    // the reply to each.
    enum class AnswerFlow { Unknown, Asynchronous, Synchronous };
    AnswerFlow _answerFlow = AnswerFlow::Unknown;
    std::vector<xim::TriggerKey> _onKeys;
    std::vector<xim::TriggerKey> _offKeys;
    // The open box's number; each box that opens gets the next one.
    uint64_t _box = 0;
    std::deque<Context> _contexts;
    std::deque<Request> _requests;
    std::vector<Answer> _answers;
    // Answers went to the open box that it has not read yet.
    bool _answersUnread = false;
    // Answers for the open box's context that came after a Return it
    // handed back late, until the box read that Return.
    std::vector<Answer> _heldAnswers;
    // The last key's serial.
    uint64_t _lastSerial = 0;
};

} // namespace keel
