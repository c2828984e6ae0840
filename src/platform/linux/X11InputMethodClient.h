#pragma once

// The user's input method's server (XMODIFIERS "@im=NAME"), reached with an
// asynchronous XIM client over a connection to the display of its own, so
// that nothing on the main thread waits on the server and nothing of it
// touches the window's connection. Keys go to the server as messages; its
// answers (text it commits, keys it hands back) and its end arrive as
// events on that connection, read from the frame loop by process(). A
// server that stops answering holds only the keys sent to it; one that goes
// away is heard from the X server (its window's destruction); one started
// later is reached again.
//
// The client's own X requests wait on the X server alone (atoms and
// properties): they are made inside X11ServerWaits, and the connection is
// one a broken wait cuts.

#include <xcb/xproto.h>

#include <memory>
#include <string>
#include <vector>

struct _xcb_xim_t;
struct xcb_connection_t;

namespace keel {

class X11InputMethodClient {
public:
    // What the server answered.
    struct Answer {
        // Text it committed (UTF-8), with the key symbol it named (0: none).
        std::string text;
        unsigned long keysym = 0;
        // Or a key it did not take, handed back as it was sent.
        bool handedBack = false;
        xcb_key_press_event_t key{};
    };

    // Reaches the server `modifiers` names (an XMODIFIERS value) for the
    // keys of `clientWindow`. The connection is made on a thread of its
    // own: this returns at once, and the client takes part once it exists.
    X11InputMethodClient(std::string modifiers, xcb_window_t clientWindow);
    // Tells the server nothing it would have to answer.
    ~X11InputMethodClient();
    X11InputMethodClient(const X11InputMethodClient&) = delete;
    X11InputMethodClient& operator=(const X11InputMethodClient&) = delete;

    // The connection's descriptor, for the loop to wake on (-1: none yet).
    int connectionFd() const;
    // Reads what has arrived, waiting on nothing but the X server.
    void process();
    // True while an input context on the server takes keys of this event
    // type (XCB_KEY_PRESS or XCB_KEY_RELEASE).
    bool takesKey(uint8_t type) const;
    // Sends a key the server takes; its answer comes through takeAnswers.
    void forwardKey(const xcb_key_press_event_t& key);
    // Focus for the box's keys. Keys sent before it went that the server
    // hands back later are dropped: they were typed into a box that closed.
    void setFocused(bool focused);
    // The answers that arrived since the last call, in order.
    std::vector<Answer> takeAnswers();

    // The server's callbacks (from the XIM client library).
    void opened();
    void contextCreated(uint16_t context);
    void eventMaskSet(uint32_t forwardMask);
    void committed(uint32_t flags, const char* text, uint32_t length, const uint32_t* keysyms, size_t keysymCount);
    void handedBack(const xcb_key_press_event_t& key);
    void disconnected();

private:
    struct Opening;

    // Takes the connection once its thread made it.
    void takeConnection();
    void close();

    std::string _modifiers;
    xcb_window_t _clientWindow;
    std::shared_ptr<Opening> _opening;
    xcb_connection_t* _connection = nullptr;
    _xcb_xim_t* _im = nullptr;
    bool _hasContext = false;
    uint16_t _context = 0;
    uint32_t _forwardMask = 0;
    bool _focused = false;
    // The X time of the last key sent, and of the last one sent before the
    // focus last went (none: no key was sent before it).
    xcb_timestamp_t _lastSent = 0;
    bool _hasSent = false;
    xcb_timestamp_t _sentBeforeFocusLoss = 0;
    bool _hasSentBeforeFocusLoss = false;
    std::vector<Answer> _answers;
};

} // namespace keel
