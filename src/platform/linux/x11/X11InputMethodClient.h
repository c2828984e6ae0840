#pragma once

// The user's input method's server (XMODIFIERS "@im=NAME"), reached over a
// connection to the display of keel's own, so that nothing on the main
// thread waits on the server and nothing of it touches the window's
// connection. This is the X side of keel's XIM client: finding the server
// (the owner of the selection "@server=NAME"), asking it for its locales
// and transports, connecting a window of ours to its window, moving packets
// (XimTransport), and hearing it go. What is said over the connection is an
// XimSession's.
//
// Every step the server must answer is an event read from the frame loop,
// never a wait. A server that dies or goes away (its windows are
// destroyed, or it says so), or does not answer for several seconds a step
// of the handshake or a later request that waits for it (what it sends on
// its own meanwhile is no answer), is left; the keys it cannot have
// answered are read by the locale's input method (see XimSession); and it
// is looked for again: a server started again, or started after the box
// opened, is reached. How long it may be silent is XimPatience's: longer
// at each new attempt, while keys wait the first seconds at most.
//
// Keys typed while the handshake with a server found goes on wait for it,
// in order, as Xlib's client waits for the server before it reads a key: a
// trigger key typed then turns the server on. They wait the first seconds
// of the attempt at most; then they, and later keys until the server is
// reached, are read by the locale's input method. Keys wait for a server
// that stalled before not at all: while it is tried again they are read by
// the locale's input method at once.
//
// The client's own X requests wait on the X server alone (atoms, selection
// owners, properties): they are made inside X11ServerWaits, and the
// connection is one a broken wait cuts.

#include <xcb/xproto.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/x11/XimPatience.h"
#include "platform/linux/x11/XimSession.h"
#include "platform/linux/x11/XimTransport.h"

struct xcb_connection_t;

namespace keel {

class X11InputMethodClient {
public:
    using Answer = XimSession::Answer;
    using Clock = std::chrono::steady_clock;

    // Reaches the server named `server` (NAME of "@im=NAME") for the keys
    // of `clientWindow`, opening it in the first of `locales` it serves;
    // NumLock is bound to the modifier `numLockModifier` (0: none).
    // The connection is made on a thread of its own: this returns at once,
    // and the client takes part once it exists.
    X11InputMethodClient(std::string server, std::vector<std::string> locales, xcb_window_t clientWindow,
                         uint16_t numLockModifier);
    // Tells the server the client leaves; waits for no answer.
    ~X11InputMethodClient();
    X11InputMethodClient(const X11InputMethodClient&) = delete;
    X11InputMethodClient& operator=(const X11InputMethodClient&) = delete;

    // The connection's descriptor, for the loop to wake on (-1: none yet).
    int connectionFd() const;
    // Reads what has arrived and acts on steps that went unanswered,
    // waiting on nothing but the X server.
    void process();
    // A key event for the open box, with its key symbol without an input
    // method. True when it is the server's (or waits for the server being
    // reached): what it means comes through takeAnswers. False when the
    // caller reads it with the locale's input method.
    bool submitKey(const xcb_key_press_event_t& key, uint32_t keysym);
    // The box opened (true) or closed (false).
    void setFocused(bool focused);
    // The open box is closing: its keys that wait for the server are read
    // by the locale's input method now, in order (they come through
    // takeAnswers), so that the box gets them before it goes.
    void readWaitingKeys();
    // What the open box gets, in order, since the last call.
    std::vector<Answer> takeAnswers();
    // True while keys typed into the open box wait for the server (its
    // answers, or its being reached), or answers wait to be taken.
    bool hasWaitingKeys() const;
    // The open box read all it got: keys held behind its answers go on (to
    // the context of the box open now).
    void answersRead();

private:
    struct Opening;
    enum class Stage { NoConnection, Waiting, AskingLocales, AskingTransport, Connecting, Talking };

    void takeConnection();
    void internAtoms();
    // Looks for the server's window, and starts the handshake with it.
    void lookForServer();
    // Leaves the server of this attempt: the session ends (its unanswered
    // keys become answers) and the window of ours it spoke to goes.
    void leaveServer();
    // The server's window is gone.
    void serverWent();
    // The server refused a step: it is not asked again until the server
    // list changes (as when it, or another, starts under its name, whatever
    // its window's id).
    void refuseServer();
    void handleEvent(const void* event);
    void selectionArrived(xcb_atom_t target, xcb_atom_t property);
    void connected(const uint32_t* data);
    void packetArrived(const uint8_t* data, size_t size);
    void propertyPacketArrived(uint32_t claimed, xcb_atom_t property);
    void sendPacket(const xim::Packet& packet);
    void sendClientMessage(xcb_atom_t type, uint8_t format, const uint8_t* data);
    void checkPatience(Clock::time_point now);
    // True while the server takes the box's keys.
    bool isReady() const;
    // The handshake with the server found goes on.
    bool isHandshaking() const;
    // Keys typed at `now` wait for the handshake with the server.
    bool holdsKeys(Clock::time_point now) const;
    // Keys typed at `now` are the server's, or wait for it.
    bool takesKeys(Clock::time_point now) const;
    // The keys that waited go to the server now ready, or else to the
    // locale's input method; those of a box that closed go nowhere.
    void passHeldKeys();
    void releaseHeldKeys();
    void collectAnswers();
    // Whether an event or error about `window`, generated when the X server
    // had read the request of sequence number `sequence`, is about this
    // attempt's server: an earlier window of the same id is another's.
    bool isServerWindow(xcb_window_t window, uint32_t sequence) const;
    void closeConnection();

    std::string _server;
    std::vector<std::string> _locales;
    xcb_window_t _clientWindow;
    bool _focused = false;
    // The open box's number; each box that opens gets the next one.
    uint64_t _box = 0;
    std::shared_ptr<Opening> _opening;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    uint8_t _minKeycode = 8;
    uint8_t _maxKeycode = 255;
    uint16_t _numLockModifier;

    struct Atoms {
        xcb_atom_t selection = 0; // "@server=NAME"
        xcb_atom_t servers = 0;   // XIM_SERVERS
        xcb_atom_t locales = 0;
        xcb_atom_t transport = 0;
        xcb_atom_t xconnect = 0;
        xcb_atom_t protocol = 0;
        xcb_atom_t moreData = 0;
        std::vector<xcb_atom_t> data; // the properties of long packets sent
    } _atoms;

    Stage _stage = Stage::NoConnection;
    Clock::time_point _stageSince;
    XimPatience _patience;
    // The server's window (the selection's owner) and its window for this
    // client, and the sequence number of the request that found the owner.
    xcb_window_t _serverWindow = 0;
    xcb_window_t _serverCommWindow = 0;
    uint32_t _serverFoundAt = 0;
    // The window of ours the server speaks to, one per attempt.
    xcb_window_t _commWindow = 0;
    std::string _locale;
    XimTransport _transport;
    size_t _nextDataAtom = 0;
    std::unique_ptr<XimSession> _session;
    struct HeldKey {
        xcb_key_press_event_t key{};
        uint32_t keysym = 0;
        uint64_t box = 0;
    };
    std::vector<HeldKey> _heldKeys;
    std::vector<Answer> _answers;
};

} // namespace keel
