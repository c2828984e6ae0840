#include "platform/linux/X11Window.h"

#include "platform/linux/X11HangUpWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

namespace keel {

namespace {
Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

// Xlib's error handlers are the process's: they report to the one window.
X11Window* s_handledWindow = nullptr;

// Xlib's default ends the process at the first error, with no clean-up.
int onXError(Display* connection, XErrorEvent* error) {
    if (s_handledWindow != nullptr && !s_handledWindow->noteXError(error->error_code, error->resourceid)) {
        return 0;
    }
    char text[128] = "";
    XGetErrorText(connection, error->error_code, text, sizeof text);
    fprintf(stderr, "keel: X error: %s (request %d.%d) on 0x%lx\n", text, error->request_code, error->minor_code,
            error->resourceid);
    return 0;
}

int onXIOError(Display* connection) {
    if (s_handledWindow != nullptr) {
        s_handledWindow->noteDisplayLost();
    } else {
        fprintf(stderr, "keel: lost the connection to the display %s\n", DisplayString(connection));
    }
    return 0;
}

// Xlib's default exits here; returning leaves the connection closed, every
// later call on it doing nothing, and the app free to end in order.
void onXIOErrorExit(Display* /*connection*/, void* /*unused*/) {}
} // namespace

X11Window* X11Window::create(int width, int height, const std::string& title) {
    // Before the first connection: the GL set-up may use it from its own
    // thread while this one takes the window's events.
    static const bool threadSafe = XInitThreads() != 0;
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return nullptr;
    }
    auto* window = new X11Window();
    window->_display = connection;
    window->_threadSafe = threadSafe;
    s_handledWindow = window;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    XSetIOErrorExitHandler(connection, onXIOErrorExit, nullptr);
    window->_hangUpWatch = std::make_unique<X11HangUpWatch>(ConnectionNumber(connection), DisplayString(connection));
    const int screen = DefaultScreen(connection);
    window->_window = XCreateSimpleWindow(connection, RootWindow(connection, screen), 0, 0,
                                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                          BlackPixel(connection, screen), BlackPixel(connection, screen));
    XStoreName(connection, window->_window, title.c_str());
    XSelectInput(connection, window->_window,
                 ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | KeyPressMask | KeyReleaseMask);
    window->_protocolsAtom = XInternAtom(connection, "WM_PROTOCOLS", False);
    window->_deleteWindowAtom = XInternAtom(connection, "WM_DELETE_WINDOW", False);
    window->_clipboardAtom = XInternAtom(connection, "CLIPBOARD", False);
    window->_utf8Atom = XInternAtom(connection, "UTF8_STRING", False);
    window->_targetsAtom = XInternAtom(connection, "TARGETS", False);
    Atom protocols[] = {window->_deleteWindowAtom};
    XSetWMProtocols(connection, window->_window, protocols, 1);
    XMapWindow(connection, window->_window);
    XFlush(connection);
    return window;
}

X11Window::~X11Window() {
    // Before the connection closes: the watch polls it.
    _hangUpWatch.reset();
    if (_display != nullptr) {
        if (isAlive()) {
            XDestroyWindow(display(_display), _window);
        }
        // A broken connection is left as it is: closing it only has Xlib
        // complain about every request it would have sent.
        if (!_displayLost) {
            XCloseDisplay(display(_display));
        }
    }
    if (s_handledWindow == this) {
        s_handledWindow = nullptr;
    }
}

void X11Window::addInnerWindow(unsigned long id) {
    _innerWindows.push_back(id);
}

void X11Window::removeInnerWindow(unsigned long id) {
    _innerWindows.erase(std::remove(_innerWindows.begin(), _innerWindows.end(), id), _innerWindows.end());
}

bool X11Window::isOwnWindow(unsigned long id) const {
    return id == _window || std::find(_innerWindows.begin(), _innerWindows.end(), id) != _innerWindows.end();
}

bool X11Window::noteXError(int errorCode, unsigned long resource) {
    // A request that crossed the window's destruction: the window is gone
    // even before its DestroyNotify arrives, and the other requests of the
    // same crossing say so again (only the first is worth a line). Errors
    // about other programs' windows (a clipboard requestor that went)
    // change nothing here.
    if ((errorCode != BadWindow && errorCode != BadDrawable) || !isOwnWindow(resource)) {
        return true;
    }
    const bool first = !_destroyed;
    _destroyed = true;
    return first;
}

bool X11Window::canPresent() {
    if (isAlive()) {
        // A round trip: a server that is going (it may take a while to close
        // the connection) shows here, through the I/O error handler, rather
        // than inside the driver's swap, which loops forever once the
        // connection breaks under it.
        XSync(display(_display), False);
    }
    return isAlive();
}

bool X11Window::confirmAlive() {
    if (!isAlive()) {
        return false;
    }
    // A round trip: a destruction the server made before now has been told.
    Display* connection = display(_display);
    XSync(connection, False);
    XEvent event;
    if (XCheckTypedWindowEvent(connection, _window, DestroyNotify, &event)) {
        _destroyed = true;
    }
    return isAlive();
}

void X11Window::noteDisplayLost() {
    _displayLost = true;
    if (_hangUpWatch != nullptr) {
        _hangUpWatch->reportLoss();
    } else {
        fprintf(stderr, "keel: lost the connection to the display %s\n", DisplayString(display(_display)));
    }
}

void X11Window::reportLoss() {
    if (isAlive() || _lossReported) {
        return;
    }
    _lossReported = true;
    if (_displayLost) {
        if (_handlers.onDisplayLost) {
            _handlers.onDisplayLost();
        }
    } else if (_handlers.onClose) {
        _handlers.onClose();
    }
}

bool X11Window::isCloseRequest(const void* rawMessage) const {
    const auto* message = static_cast<const XClientMessageEvent*>(rawMessage);
    return message->window == _window && message->message_type == _protocolsAtom && message->format == 32 &&
           static_cast<Atom>(message->data.l[0]) == _deleteWindowAtom;
}

int X11Window::connectionFd() const {
    return ConnectionNumber(display(_display));
}

bool X11Window::processEvents() {
    Display* connection = display(_display);
    bool handled = false;
    while (isAlive() && XPending(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        handled = true;
        if (_eventFilter && _eventFilter(&event)) {
            continue;
        }
        switch (event.type) {
        case ButtonPress:
            if (event.xbutton.button == Button1 && _handlers.onPointer) {
                _buttonDown = true;
                _handlers.onPointer(PointerPhase::Down, static_cast<float>(event.xbutton.x),
                                    static_cast<float>(event.xbutton.y));
            }
            break;
        case MotionNotify:
            if (_buttonDown && _handlers.onPointer) {
                _handlers.onPointer(PointerPhase::Move, static_cast<float>(event.xmotion.x),
                                    static_cast<float>(event.xmotion.y));
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && _buttonDown && _handlers.onPointer) {
                _buttonDown = false;
                _handlers.onPointer(PointerPhase::Up, static_cast<float>(event.xbutton.x),
                                    static_cast<float>(event.xbutton.y));
            }
            break;
        case FocusIn:
        case FocusOut:
            // A keyboard grab (a window switcher, a hot key) moves the focus
            // away only while it lasts: the window has not lost it.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) {
                break;
            }
            if (_handlers.onFocus) {
                _handlers.onFocus(event.type == FocusIn);
            }
            break;
        case ConfigureNotify:
            if (_handlers.onResize) {
                _handlers.onResize(event.xconfigure.width, event.xconfigure.height);
            }
            break;
        case DestroyNotify:
            // Another program destroyed the window (and the box inside it).
            if (event.xdestroywindow.window == _window) {
                _destroyed = true;
            }
            break;
        case ClientMessage:
            // Only the window manager's close request: any program may send
            // any window of ours a message that merely looks like one.
            if (isCloseRequest(&event.xclient) && _handlers.onClose) {
                _handlers.onClose();
            }
            break;
        case SelectionRequest:
            answerSelectionRequest(&event.xselectionrequest);
            break;
        case MappingNotify:
            // Keys are read through the new keyboard map from now on.
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
    }
    // Also a loss an error handler noted inside some other X call.
    reportLoss();
    return handled;
}

void X11Window::setClipboardText(const std::string& text) {
    _clipboardText = text;
    if (!isAlive()) {
        return;
    }
    XSetSelectionOwner(display(_display), _clipboardAtom, _window, CurrentTime);
    XFlush(display(_display));
}

void X11Window::answerSelectionRequest(const void* rawRequest) {
    const auto* request = static_cast<const XSelectionRequestEvent*>(rawRequest);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request->display;
    reply.requestor = request->requestor;
    reply.selection = request->selection;
    reply.target = request->target;
    reply.time = request->time;
    reply.property = None;
    if (request->target == _targetsAtom) {
        const Atom targets[] = {_targetsAtom, _utf8Atom};
        XChangeProperty(request->display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
        reply.property = request->property;
    } else if (request->target == _utf8Atom || request->target == XA_STRING) {
        XChangeProperty(request->display, request->requestor, request->property, request->target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(_clipboardText.data()),
                        static_cast<int>(_clipboardText.size()));
        reply.property = request->property;
    }
    XSendEvent(request->display, request->requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(request->display);
}

} // namespace keel
