#include "platform/linux/x11/X11InputMethod.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/x11/X11InputMethodClient.h"
#include "platform/linux/x11/X11ServerWait.h"
#include "platform/linux/x11/X11Window.h"
#include "platform/linux/x11/XimProtocol.h"

namespace keel {

namespace {

// The input method's server XMODIFIERS names (NAME of "@im=NAME"); empty
// for none (no name, or "none": the locale's own).
std::string namedServer() {
    const char* modifiers = getenv("XMODIFIERS");
    if (modifiers == nullptr) {
        return {};
    }
    const char* name = strstr(modifiers, "@im=");
    if (name == nullptr) {
        return {};
    }
    name += strlen("@im=");
    const std::string server(name, strcspn(name, "@"));
    return server == "none" ? std::string() : server;
}

// Compositions show nowhere but in the box: it only ever sees finished text.
XIMStyle chooseStyle(XIM im) {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) {
        return 0;
    }
    XIMStyle chosen = 0;
    for (const XIMStyle wanted : {XIMStyle(XIMPreeditNothing | XIMStatusNothing),
                                  XIMStyle(XIMPreeditNone | XIMStatusNone)}) {
        for (unsigned short i = 0; i < styles->count_styles && chosen == 0; ++i) {
            if (styles->supported_styles[i] == wanted) {
                chosen = wanted;
            }
        }
    }
    XFree(styles);
    return chosen;
}

xcb_key_press_event_t toXcb(const XKeyEvent& event) {
    xcb_key_press_event_t key{};
    key.response_type = event.type == KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = static_cast<xcb_keycode_t>(event.keycode);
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
    event.type = (key.response_type & 0x7F) == XCB_KEY_PRESS ? KeyPress : KeyRelease;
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

// The modifier NumLock is bound to on the display (its bit in a key's
// state; 0: none).
uint16_t numLockModifier(Display* connection) {
    X11ServerWait waiting;
    return static_cast<uint16_t>(XkbKeysymToModifiers(connection, XK_Num_Lock));
}

} // namespace

void X11InputMethod::useUtf8CharacterType() {
    const char* chosen = setlocale(LC_CTYPE, "");
    if (chosen == nullptr || strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setlocale(LC_CTYPE, "C.UTF-8");
    }
}

X11InputMethod::X11InputMethod(X11Window* window) : _owner(window) {
    openLocal();
    const std::string server = namedServer();
    if (!server.empty() && _owner->isAlive()) {
        _server = std::make_unique<X11InputMethodClient>(
            server, xim::localeCandidates(localeName()), static_cast<xcb_window_t>(_owner->windowId()),
            numLockModifier(static_cast<Display*>(_owner->nativeDisplay())));
    }
}

X11InputMethod::~X11InputMethod() {
    _server.reset();
    if (_owner->isDisplayLost()) {
        return;
    }
    X11ServerWait waiting;
    if (_localContext != nullptr) {
        XDestroyIC(static_cast<XIC>(_localContext));
    }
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
    return !window->isDisplayLost() && XFilterEvent(event, None) == True;
}

void X11InputMethod::setFocused(bool focused) {
    // What keys meant in the box that closed is not the next box's.
    _keys.clear();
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
    if (char* pending = Xutf8ResetIC(context)) {
        XFree(pending);
    }
}

std::string X11InputMethod::localeName() const {
    if (_localMethod != nullptr) {
        if (const char* name = XLocaleOfIM(static_cast<XIM>(_localMethod))) {
            return name;
        }
    }
    const char* name = setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "C";
}

void X11InputMethod::takeKey(void* keyEvent) {
    auto* event = static_cast<XKeyEvent*>(keyEvent);
    // What the server sent before the key comes first: its answers to
    // earlier keys, or its end, after which the key is read here.
    pollServer();
    // No keyboard has key code 0: Xlib's input method marks a finished
    // composition so, and that key is read where it is made. One another
    // program sends would have Xlib look up a composition there is none of.
    if (event->keycode == 0) {
        return;
    }
    if (_server != nullptr) {
        KeySym keysym = NoSymbol;
        {
            X11ServerWait waiting;
            XLookupString(event, nullptr, 0, &keysym, nullptr);
        }
        if (_server->submitKey(toXcb(*event), static_cast<uint32_t>(keysym))) {
            pollServer();
            return;
        }
    }
    readLocally(keyEvent);
}

void X11InputMethod::finishTyping() {
    if (_server == nullptr) {
        return;
    }
    // What the server already answered comes first.
    _server->process();
    _server->readWaitingKeys();
    readAnswers();
}

void X11InputMethod::keysRead() {
    // Keys that came meanwhile are read first.
    if (_server == nullptr || !_keys.empty()) {
        return;
    }
    _server->answersRead();
    readAnswers();
}

std::vector<X11InputMethod::Key> X11InputMethod::takeKeys() {
    pollServer();
    std::vector<Key> keys;
    keys.swap(_keys);
    return keys;
}

void X11InputMethod::pollServer() {
    if (_server == nullptr) {
        return;
    }
    _server->process();
    readAnswers();
}

void X11InputMethod::readAnswers() {
    for (X11InputMethodClient::Answer& answer : _server->takeAnswers()) {
        if (!_owner->isAlive()) {
            return;
        }
        if (!answer.isKey) {
            _keys.push_back({answer.keysym, answer.compoundText ? fromCompoundText(answer.text) : answer.text});
            continue;
        }
        // A key the server did not take means what it means without it.
        XKeyEvent event = toXlib(answer.key, static_cast<Display*>(_owner->nativeDisplay()));
        readLocally(&event);
    }
}

void X11InputMethod::readLocally(void* keyEvent) {
    auto* event = static_cast<XKeyEvent*>(keyEvent);
    if (!_owner->isAlive()) {
        return;
    }
    Display* display = static_cast<Display*>(_owner->nativeDisplay());
    bool filtered = false;
    {
        X11ServerWait waiting;
        const int queued = XEventsQueued(display, QueuedAlready);
        filtered = !_owner->isDisplayLost() && XFilterEvent(reinterpret_cast<XEvent*>(event), None) == True;
        // The locale's input method ends a composition by putting the key
        // back, with key code 0, at the head of the queue: it is read now,
        // in its turn among the keys.
        XEvent next;
        if (filtered && event->type == KeyPress && !_owner->isDisplayLost() &&
            XEventsQueued(display, QueuedAlready) > queued && XPeekEvent(display, &next) != 0 &&
            next.type == KeyPress && next.xkey.keycode == 0 && next.xkey.window == event->window) {
            XNextEvent(display, &next);
            _keys.push_back(lookUp(&next.xkey));
        }
    }
    if (!filtered && event->type == KeyPress) {
        _keys.push_back(lookUp(keyEvent));
    }
}

bool X11InputMethod::hasWaitingKeys() const {
    return !_keys.empty() || (_server != nullptr && _server->hasWaitingKeys());
}

int X11InputMethod::serverConnectionFd() const {
    return _server != nullptr ? _server->connectionFd() : -1;
}

std::string X11InputMethod::fromCompoundText(const std::string& text) {
    // Compound text's ASCII is ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return text;
    }
    if (_owner->isDisplayLost()) {
        return {};
    }
    X11ServerWait waiting;
    Display* display = static_cast<Display*>(_owner->nativeDisplay());
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    property.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = text.size();
    char** list = nullptr;
    int count = 0;
    std::string utf8;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success) {
        for (int i = 0; i < count; ++i) {
            utf8 += list[i];
        }
        XFreeStringList(list);
    }
    return utf8;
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
        if (status == XBufferOverflow) {
            buffer.resize(static_cast<size_t>(length));
            length = Xutf8LookupString(context, event, buffer.data(), length, &keysym, &status);
        }
        if (status == XLookupChars || status == XLookupBoth) {
            key.text.assign(buffer.data(), static_cast<size_t>(length));
        }
        if (status == XLookupKeySym || status == XLookupBoth) {
            key.keysym = keysym;
        }
        return key;
    }
    const int length = XLookupString(event, buffer.data(), static_cast<int>(buffer.size()), &keysym, nullptr);
    key.keysym = keysym;
    // Latin-1 bytes to UTF-8.
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
        if (byte < 0x80) {
            key.text += static_cast<char>(byte);
        } else {
            key.text += static_cast<char>(0xC0 | (byte >> 6));
            key.text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return key;
}

} // namespace keel
