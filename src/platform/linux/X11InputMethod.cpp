/*
 * Turns X key events into a keysym and UTF-8 text for an X11Window. It uses Xlib's own input
 * method, opened with "@im=none", and, when XMODIFIERS names a server, an X11InputMethodClient as
 * well. takeKey offers each key to the server client first and otherwise filters it and looks it
 * up locally. takeServerKeys collects the server's answers later and looks up the keys it handed
 * back. Xlib calls run inside an X11ServerWait scope and are skipped or ended once the owner
 * reports the display lost.
 */
#include "platform/linux/X11InputMethod.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/X11InputMethodClient.h"
#include "platform/linux/X11ServerWait.h"
#include "platform/linux/X11Window.h"

namespace keel {

namespace {

// The input method's server XMODIFIERS names, "@im=NAME" with nothing
// after it; empty for none (no name, or "none": the locale's own).
std::string namedServer() {
    const char* modifiers = getenv("XMODIFIERS");
    if (modifiers == nullptr) {
        return {};
    }
    // For example, "@im=abc@x" makes name point at "abc@x", strcspn stops at the '@', and the
    // result is "@im=abc".
    const char* name = strstr(modifiers, "@im=");
    if (name == nullptr) {
        return {};
    }
    name += strlen("@im=");
    const std::string server(name, strcspn(name, "@"));
    return server == "none" ? std::string() : "@im=" + server;
}

// Compositions show nowhere but in the box: it only ever sees finished text.
XIMStyle chooseStyle(XIM im) {
    XIMStyles* styles = nullptr;
    // XGetIMValues returns non-null on failure. A zero style makes openLocal create no context.
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) {
        return 0;
    }
    XIMStyle chosen = 0;
    // The styles are tried in this order, and the inner loop stops once one is chosen, so the
    // first supported one wins.
    for (const XIMStyle wanted : {XIMStyle(XIMPreeditNothing | XIMStatusNothing),
                                  XIMStyle(XIMPreeditNone | XIMStatusNone)}) {
        for (unsigned short i = 0; i < styles->count_styles && chosen == 0; ++i) {
            if (styles->supported_styles[i] == wanted) {
                chosen = wanted;
            }
        }
    }
    // The Xlib-allocated list is freed whether a style was found or not.
    XFree(styles);
    return chosen;
}

xcb_key_press_event_t toXcb(const XKeyEvent& event) {
    xcb_key_press_event_t key{};
    key.response_type = event.type == KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = static_cast<xcb_keycode_t>(event.keycode);
    // The serial is narrowed to the 16-bit sequence, and the coordinates to 16 bits.
    key.sequence = static_cast<uint16_t>(event.serial);
    key.time = static_cast<xcb_timestamp_t>(event.time);
    key.root = static_cast<xcb_window_t>(event.root);
    key.event = static_cast<xcb_window_t>(event.window);
    key.child = static_cast<xcb_window_t>(event.subwindow);
    key.root_x = static_cast<int16_t>(event.x_root);
    key.root_y = static_cast<int16_t>(event.y_root);
    key.event_x = static_cast<int16_t>(event.x);
    key.event_y = static_cast<int16_t>(event.y);
    key.state = static_cast<uint16_t>(event.state);
    key.same_screen = static_cast<uint8_t>(event.same_screen);
    return key;
}

XKeyEvent toXlib(const xcb_key_press_event_t& key, Display* connection) {
    XKeyEvent event{};
    // Masking with 0x7F clears the top bit, which marks an event sent by another client.
    event.type = (key.response_type & 0x7F) == XCB_KEY_PRESS ? KeyPress : KeyRelease;
    // Fields not set here, such as serial and send_event, stay zero.
    event.display = connection;
    event.window = key.event;
    event.root = key.root;
    event.subwindow = key.child;
    event.time = key.time;
    event.x = key.event_x;
    event.y = key.event_y;
    event.x_root = key.root_x;
    event.y_root = key.root_y;
    event.state = key.state;
    event.keycode = key.detail;
    event.same_screen = key.same_screen;
    return event;
}

} // namespace

void X11InputMethod::useUtf8CharacterType() {
    const char* chosen = setlocale(LC_CTYPE, "");
    // For example, a locale whose codeset is not UTF-8 makes LC_CTYPE become C.UTF-8.
    if (chosen == nullptr || strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setlocale(LC_CTYPE, "C.UTF-8");
    }
}

X11InputMethod::X11InputMethod(X11Window* window) : _owner(window) {
    // The local method is opened whether or not a server is named. The server client is made only
    // when XMODIFIERS names one and the window is alive.
    openLocal();
    const std::string server = namedServer();
    if (!server.empty() && _owner->isAlive()) {
        _server = std::make_unique<X11InputMethodClient>(server, static_cast<xcb_window_t>(_owner->windowId()));
    }
}

X11InputMethod::~X11InputMethod() {
    // The server client is released first, so it goes even when the display is lost.
    _server.reset();
    if (_owner->isDisplayLost()) {
        return;
    }
    X11ServerWait waiting;
    if (_localContext != nullptr) {
        XDestroyIC(static_cast<XIC>(_localContext));
    }
    // This is checked again because XDestroyIC may itself find the display lost.
    if (_localMethod != nullptr && !_owner->isDisplayLost()) {
        XCloseIM(static_cast<XIM>(_localMethod));
    }
}

void X11InputMethod::openLocal() {
    X11ServerWait waiting;
    // "@im=none" comes before XMODIFIERS: Xlib's own input method, which
    // talks to no server.
    if (!XSupportsLocale() || XSetLocaleModifiers("@im=none") == nullptr) {
        return;
    }
    // This is checked after each round trip, since any of them can find the connection gone.
    auto lost = [this] { return !_owner->isAlive(); };
    Display* connection = static_cast<Display*>(_owner->nativeDisplay());
    const Window window = _owner->windowId();
    XIM im = XOpenIM(connection, nullptr, nullptr, nullptr);
    if (im == nullptr || lost()) {
        return;
    }
    const XIMStyle style = chooseStyle(im);
    XIC context = style == 0 || lost() ? nullptr
                                       : XCreateIC(im, XNInputStyle, style, XNClientWindow, window,
                                                   XNFocusWindow, window, nullptr);
    // Neither member is set on this path, so lookUp falls back to XLookupString.
    if (context == nullptr || lost()) {
        if (!_owner->isDisplayLost()) {
            XCloseIM(im);
        }
        return;
    }
    _localMethod = im;
    _localContext = context;
    // The window must hear the events the input method wants to see.
    unsigned long wanted = 0;
    XWindowAttributes attributes{};
    // XGetICValues returns null on success. The input method's mask is added to the window's
    // current one, so the events already selected stay selected.
    if (XGetICValues(context, XNFilterEvents, &wanted, nullptr) == nullptr && !lost() &&
        XGetWindowAttributes(connection, window, &attributes) != 0 && !lost()) {
        XSelectInput(connection, window, attributes.your_event_mask | static_cast<long>(wanted));
    }
}

bool X11InputMethod::filter(X11Window* window, void* rawEvent) {
    auto* event = static_cast<XEvent*>(rawEvent);
    // A DestroyNotify another program makes up claims nothing, as with the
    // window's own.
    if (event->type == DestroyNotify && event->xdestroywindow.send_event) {
        return false;
    }
    X11ServerWait waiting;
    // With None, XFilterEvent uses the event's own window. True means the input method used the
    // event.
    return !window->isDisplayLost() && XFilterEvent(event, None) == True;
}

void X11InputMethod::setFocused(bool focused) {
    if (_server != nullptr) {
        _server->setFocused(focused);
    }
    if (_localContext == nullptr || _owner->isDisplayLost()) {
        return;
    }
    XIC context = static_cast<XIC>(_localContext);
    X11ServerWait waiting;
    if (focused) {
        XSetICFocus(context);
        return;
    }
    XUnsetICFocus(context);
    // A composition still pending comes back as Xlib-allocated text or null, and is dropped.
    if (char* pending = Xutf8ResetIC(context)) {
        XFree(pending);
    }
}

std::optional<X11InputMethod::Key> X11InputMethod::takeKey(void* keyEvent) {
    auto* event = static_cast<XKeyEvent*>(keyEvent);
    // A key the server client takes goes to it, and its result comes later through takeServerKeys.
    if (_server != nullptr && _server->takesKey(event->type == KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE)) {
        _server->forwardKey(toXcb(*event));
        return std::nullopt;
    }
    // Only an unfiltered press is looked up locally. Releases never give a key.
    if (filter(_owner, keyEvent) || event->type != KeyPress) {
        return std::nullopt;
    }
    return lookUp(keyEvent);
}

std::vector<X11InputMethod::Key> X11InputMethod::takeServerKeys() {
    std::vector<Key> keys;
    if (_server == nullptr) {
        return keys;
    }
    _server->process();
    for (X11InputMethodClient::Answer& answer : _server->takeAnswers()) {
        // A handed-back key is looked up only when it is a press and the window is still alive.
        if (!answer.handedBack) {
            keys.push_back({answer.keysym, std::move(answer.text)});
        } else if ((answer.key.response_type & 0x7F) == XCB_KEY_PRESS && _owner->isAlive()) {
            // A key the server did not take means what it means without
            // an input method.
            XKeyEvent event = toXlib(answer.key, static_cast<Display*>(_owner->nativeDisplay()));
            keys.push_back(lookUp(&event));
        }
    }
    return keys;
}

int X11InputMethod::serverConnectionFd() const {
    return _server != nullptr ? _server->connectionFd() : -1;
}

X11InputMethod::Key X11InputMethod::lookUp(void* keyEvent) {
    // The keyboard map is read from the server at the first key.
    X11ServerWait waiting;
    auto* event = static_cast<XKeyEvent*>(keyEvent);
    Key key;
    KeySym keysym = NoSymbol;
    std::vector<char> buffer(64);
    if (XIC context = static_cast<XIC>(_localContext)) {
        Status status = XLookupNone;
        int length = Xutf8LookupString(context, event, buffer.data(), static_cast<int>(buffer.size()), &keysym,
                                       &status);
        // On overflow, length is the size needed. For example, a 100-byte result reports 100, the
        // buffer grows to 100, and the lookup runs again.
        if (status == XBufferOverflow) {
            buffer.resize(static_cast<size_t>(length));
            length = Xutf8LookupString(context, event, buffer.data(), length, &keysym, &status);
        }
        // Text comes only with chars or both, and a keysym only with keysym or both, so
        // XLookupNone leaves an empty key.
        if (status == XLookupChars || status == XLookupBoth) {
            key.text.assign(buffer.data(), static_cast<size_t>(length));
        }
        if (status == XLookupKeySym || status == XLookupBoth) {
            key.keysym = keysym;
        }
        return key;
    }
    // Without a local context, XLookupString yields Latin-1 bytes.
    const int length = XLookupString(event, buffer.data(), static_cast<int>(buffer.size()), &keysym, nullptr);
    key.keysym = keysym;
    // Latin-1 bytes to UTF-8.
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
        if (byte < 0x80) {
            key.text += static_cast<char>(byte);
        } else {
            // For example, byte 0xE9 becomes 0xC3 0xA9.
            key.text += static_cast<char>(0xC0 | (byte >> 6));
            key.text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return key;
}

} // namespace keel
