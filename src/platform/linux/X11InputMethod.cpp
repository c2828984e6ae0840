#include "platform/linux/X11InputMethod.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "platform/linux/X11ServerWait.h"
#include "platform/linux/X11Window.h"

namespace keel {

namespace {

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

void destroyedCallback(XIM /*im*/, XPointer self, XPointer /*unused*/) {
    reinterpret_cast<X11InputMethod*>(self)->inputMethodDestroyed();
}

// The input method shows compositions in a window of its own (or has none
// to show): the box then only ever sees finished text.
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

} // namespace

void X11InputMethod::useUtf8CharacterType() {
    const char* chosen = setlocale(LC_CTYPE, "");
    if (chosen == nullptr || strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setlocale(LC_CTYPE, "C.UTF-8");
    }
}

X11InputMethod::X11InputMethod(X11Window* window) : _owner(window) {
    X11ServerWait waiting(X11ServerWait::On::InputMethod);
    if (!XSupportsLocale()) {
        return;
    }
    // XMODIFIERS names the user's input method; when it cannot be reached,
    // Xlib's own (the locale's compose table) serves.
    if (XSetLocaleModifiers("") == nullptr || !open()) {
        if (!_owner->isDisplayLost() && XSetLocaleModifiers("@im=none") != nullptr) {
            open();
        }
    }
}

X11InputMethod::~X11InputMethod() {
    // Nothing is asked of the input method's server: XDestroyIC and
    // XCloseIM wait for its answer, for ever when it stopped answering, and
    // the input method goes only at the app's end. The server lets the
    // context go when the connection closes.
}

bool X11InputMethod::open() {
    // An input method server is reached over the connection: each step may
    // be the one that meets its end.
    auto lost = [this] { return _owner->isDisplayLost(); };
    Display* connection = display(_owner->nativeDisplay());
    const Window window = _owner->windowId();
    XIM im = XOpenIM(connection, nullptr, nullptr, nullptr);
    if (im == nullptr || lost()) {
        return false;
    }
    const XIMStyle style = chooseStyle(im);
    XIC context = style == 0 || lost() ? nullptr
                                       : XCreateIC(im, XNInputStyle, style, XNClientWindow, window,
                                                   XNFocusWindow, window, nullptr);
    if (context == nullptr || lost()) {
        if (!lost()) {
            XCloseIM(im);
        }
        return false;
    }
    _inputMethod = im;
    _context = context;
    XIMCallback destroyed{reinterpret_cast<XPointer>(this), destroyedCallback};
    if (!lost()) {
        XSetIMValues(im, XNDestroyCallback, &destroyed, nullptr);
    }
    // The window must hear the events the input method wants to see.
    unsigned long wanted = 0;
    XWindowAttributes attributes{};
    if (_owner->isAlive() && XGetICValues(context, XNFilterEvents, &wanted, nullptr) == nullptr &&
        _owner->isAlive() && XGetWindowAttributes(connection, window, &attributes) != 0 &&
        _owner->isAlive()) {
        XSelectInput(connection, window, attributes.your_event_mask | static_cast<long>(wanted));
    }
    return true;
}

void X11InputMethod::inputMethodDestroyed() {
    // Both handles died with the server; keys fall back to Latin-1.
    _context = nullptr;
    _inputMethod = nullptr;
    _serverWentAway = true;
}

bool X11InputMethod::filter(X11Window* window, void* rawEvent) {
    auto* event = static_cast<XEvent*>(rawEvent);
    // Xlib drops its input method at the first DestroyNotify of the
    // server's window, sent by the server or not: one another program makes
    // up claims nothing, as with the window's own.
    if (event->type == DestroyNotify && event->xdestroywindow.send_event) {
        return false;
    }
    // A key an input method takes may be forwarded to its server, and wait
    // for the answer.
    X11ServerWait waiting(X11ServerWait::On::InputMethod);
    return !window->isDisplayLost() && XFilterEvent(event, None) == True;
}

void X11InputMethod::setFocused(bool focused) {
    if (_context == nullptr || _owner->isDisplayLost()) {
        return;
    }
    _owner->filterOtherClientsDestructions();
    // The server's destruction, filtered just now, took the context along.
    XIC context = static_cast<XIC>(_context);
    if (context == nullptr || _owner->isDisplayLost()) {
        return;
    }
    X11ServerWait waiting(X11ServerWait::On::InputMethod);
    if (focused) {
        XSetICFocus(context);
        return;
    }
    XUnsetICFocus(context);
    if (_owner->isDisplayLost()) {
        return;
    }
    if (char* pending = Xutf8ResetIC(context)) {
        XFree(pending);
    }
}

X11InputMethod::Key X11InputMethod::lookup(void* keyEvent) {
    X11ServerWait waiting(X11ServerWait::On::InputMethod);
    auto* event = static_cast<XKeyEvent*>(keyEvent);
    Key key;
    KeySym keysym = NoSymbol;
    std::vector<char> buffer(64);
    if (XIC context = static_cast<XIC>(_context)) {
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
