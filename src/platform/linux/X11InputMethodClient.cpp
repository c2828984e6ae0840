#include "platform/linux/X11InputMethodClient.h"

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/X11ServerWait.h"

namespace keel {

// The connection being made on its thread, shared with it: a client that
// ends first leaves the connection to the thread to close.
struct X11InputMethodClient::Opening {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

namespace {

X11InputMethodClient* clientOf(void* user) {
    return static_cast<X11InputMethodClient*>(user);
}

void ignoreLog(const char* /*format*/, ...) {}

void onOpened(xcb_xim_t* /*im*/, void* user) {
    clientOf(user)->opened();
}

void onContextCreated(xcb_xim_t* /*im*/, xcb_xic_t context, void* user) {
    clientOf(user)->contextCreated(context);
}

void onEventMask(xcb_xim_t* /*im*/, xcb_xic_t /*context*/, uint32_t forwardMask, uint32_t /*syncMask*/, void* user) {
    clientOf(user)->eventMaskSet(forwardMask);
}

void onCommit(xcb_xim_t* /*im*/, xcb_xic_t /*context*/, uint32_t flags, char* text, uint32_t length,
              uint32_t* keysyms, size_t keysymCount, void* user) {
    clientOf(user)->committed(flags, text, length, keysyms, keysymCount);
}

void onHandedBack(xcb_xim_t* /*im*/, xcb_xic_t /*context*/, xcb_key_press_event_t* key, void* user) {
    clientOf(user)->handedBack(*key);
}

void onDisconnected(xcb_xim_t* /*im*/, void* user) {
    clientOf(user)->disconnected();
}

// What the client library calls back; static, whether it keeps the table or
// a copy.
xcb_xim_im_callback makeCallbacks() {
    xcb_xim_im_callback callbacks{};
    callbacks.set_event_mask = onEventMask;
    callbacks.forward_event = onHandedBack;
    callbacks.commit_string = onCommit;
    callbacks.disconnected = onDisconnected;
    return callbacks;
}
const xcb_xim_im_callback kCallbacks = makeCallbacks();

} // namespace

X11InputMethodClient::X11InputMethodClient(std::string modifiers, xcb_window_t clientWindow)
    : _modifiers(std::move(modifiers)), _clientWindow(clientWindow), _opening(std::make_shared<Opening>()) {
    // A display grabbed or stopped answers no new connection: the main
    // thread never waits for it.
    try {
        std::thread([opening = _opening] {
            int screen = 0;
            xcb_connection_t* connection = xcb_connect(nullptr, &screen);
            std::lock_guard<std::mutex> lock(opening->mutex);
            if (opening->abandoned) {
                xcb_disconnect(connection);
                return;
            }
            opening->connection = connection;
            opening->screen = screen;
            opening->done = true;
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the keys stay with the locale's input method.
        _opening.reset();
    }
}

X11InputMethodClient::~X11InputMethodClient() {
    close();
    if (_opening != nullptr) {
        std::lock_guard<std::mutex> lock(_opening->mutex);
        if (_opening->done) {
            xcb_disconnect(_opening->connection);
        } else {
            _opening->abandoned = true;
        }
    }
}

void X11InputMethodClient::close() {
    if (_connection == nullptr) {
        return;
    }
    {
        X11ServerWait waiting;
        if (_im != nullptr) {
            // The disconnection is a message the client does not wait to
            // have answered; the server drops the context with it.
            xcb_xim_close(_im);
            xcb_xim_destroy(_im);
            _im = nullptr;
        }
    }
    X11ServerWait::removeCuttableConnection(xcb_get_file_descriptor(_connection));
    xcb_disconnect(_connection);
    _connection = nullptr;
    _hasContext = false;
}

int X11InputMethodClient::connectionFd() const {
    return _connection != nullptr ? xcb_get_file_descriptor(_connection) : -1;
}

void X11InputMethodClient::takeConnection() {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    {
        std::lock_guard<std::mutex> lock(_opening->mutex);
        if (!_opening->done) {
            return;
        }
        connection = _opening->connection;
        screen = _opening->screen;
    }
    _opening.reset();
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    _connection = connection;
    X11ServerWait::addCuttableConnection(xcb_get_file_descriptor(connection));
    X11ServerWait waiting;
    // The tables for servers that commit compound text, made once.
    static const bool compoundTextReady = (xcb_compound_text_init(), true);
    (void)compoundTextReady;
    _im = xcb_xim_create(connection, screen, _modifiers.c_str());
    if (_im == nullptr) {
        return;
    }
    xcb_xim_set_log_handler(_im, ignoreLog);
    xcb_xim_set_use_utf8_string(_im, true);
    xcb_xim_set_im_callback(_im, &kCallbacks, this);
    // Reaches the server when it takes clients, now or whenever it (or a
    // server started again) does.
    xcb_xim_open(_im, onOpened, true, this);
}

void X11InputMethodClient::process() {
    if (_opening != nullptr) {
        takeConnection();
    }
    if (_connection == nullptr) {
        return;
    }
    X11ServerWait waiting;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        // The rest is the client's own business or errors about windows of
        // a server that went: nothing for the app.
        if (_im != nullptr) {
            xcb_xim_filter_event(_im, event);
        }
        free(event);
    }
    if (xcb_connection_has_error(_connection) != 0) {
        // The display went: the window hears of it on its own connection.
        close();
    }
}

bool X11InputMethodClient::takesKey(uint8_t type) const {
    const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
    return _hasContext && (_forwardMask & mask) != 0;
}

void X11InputMethodClient::forwardKey(const xcb_key_press_event_t& key) {
    if (!_hasContext) {
        return;
    }
    X11ServerWait waiting;
    xcb_key_press_event_t sent = key;
    if (xcb_xim_forward_event(_im, _context, &sent)) {
        _lastSent = key.time;
        _hasSent = true;
    }
}

void X11InputMethodClient::setFocused(bool focused) {
    if (focused == _focused) {
        return;
    }
    _focused = focused;
    if (!focused && _hasSent) {
        _sentBeforeFocusLoss = _lastSent;
        _hasSentBeforeFocusLoss = true;
    }
    if (!_hasContext) {
        return;
    }
    // No reset of the context: the client library holds every later key
    // back until its answer, and the server ends a composition when the
    // focus goes anyway.
    X11ServerWait waiting;
    if (focused) {
        xcb_xim_set_ic_focus(_im, _context);
    } else {
        xcb_xim_unset_ic_focus(_im, _context);
    }
}

std::vector<X11InputMethodClient::Answer> X11InputMethodClient::takeAnswers() {
    std::vector<Answer> answers;
    answers.swap(_answers);
    return answers;
}

void X11InputMethodClient::opened() {
    // The root-window style: compositions show in the server's own window,
    // the box sees only finished text.
    uint32_t style = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;
    xcb_window_t window = _clientWindow;
    xcb_xim_create_ic(_im, onContextCreated, this, XCB_XIM_XNInputStyle, &style, XCB_XIM_XNClientWindow, &window,
                      XCB_XIM_XNFocusWindow, &window, nullptr);
}

void X11InputMethodClient::contextCreated(uint16_t context) {
    _hasContext = true;
    _context = context;
    if (_focused) {
        xcb_xim_set_ic_focus(_im, _context);
    }
}

void X11InputMethodClient::eventMaskSet(uint32_t forwardMask) {
    _forwardMask = forwardMask;
}

void X11InputMethodClient::committed(uint32_t flags, const char* text, uint32_t length, const uint32_t* keysyms,
                                     size_t keysymCount) {
    Answer answer;
    if ((flags & XCB_XIM_LOOKUP_KEYSYM) != 0 && keysymCount > 0) {
        answer.keysym = keysyms[0];
    }
    if ((flags & XCB_XIM_LOOKUP_CHARS) != 0 && length > 0) {
        if (xcb_xim_get_encoding(_im) == XCB_XIM_UTF8_STRING) {
            answer.text.assign(text, length);
        } else {
            size_t utf8Length = 0;
            if (char* utf8 = xcb_compound_text_to_utf8(text, length, &utf8Length)) {
                answer.text.assign(utf8, utf8Length);
                free(utf8);
            }
        }
    }
    _answers.push_back(std::move(answer));
}

void X11InputMethodClient::handedBack(const xcb_key_press_event_t& key) {
    // X times wrap around: the later of two is the one ahead by less than
    // half the circle.
    if (_hasSentBeforeFocusLoss && static_cast<int32_t>(key.time - _sentBeforeFocusLoss) <= 0) {
        return;
    }
    Answer answer;
    answer.handedBack = true;
    answer.key = key;
    _answers.push_back(answer);
}

void X11InputMethodClient::disconnected() {
    // Keys sent and not answered are lost with the server; the client
    // waits for a server to take clients again.
    _hasContext = false;
    _forwardMask = 0;
}

} // namespace keel
