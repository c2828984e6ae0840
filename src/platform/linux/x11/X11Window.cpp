#include "platform/linux/x11/X11Window.h"

#include "platform/linux/x11/X11ConnectionEnd.h"
#include "platform/linux/x11/X11ImagePixel.h"
#include "platform/linux/x11/X11ServerWait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace keel {

namespace {
Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

// Xlib's error handlers are the process's: they report to the one window.
X11Window* s_handledWindow = nullptr;
// A lost connection is never closed (that would write to it): it stays
// here, reachable, until the process ends.
Display* s_lostConnection = nullptr;

// Xlib's default ends the process at the first error, with no clean-up.
int onXError(Display* connection, XErrorEvent* error) {
    if (s_handledWindow != nullptr &&
        !s_handledWindow->noteXError(error->error_code, error->request_code, error->resourceid)) {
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
    auto* connection = static_cast<Display*>(X11ServerWait::openDisplay());
    if (connection == nullptr) {
        return nullptr;
    }
    auto* window = new X11Window();
    window->_display = connection;
    s_handledWindow = window;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    XSetIOErrorExitHandler(connection, onXIOErrorExit, nullptr);
    window->_connectionEnd = std::make_unique<X11ConnectionEnd>(ConnectionNumber(connection), DisplayString(connection));
    X11ServerWait::setCuttableConnection(window->_connectionEnd.get());
    X11ServerWait waiting;
    const int screen = DefaultScreen(connection);
    window->_window = XCreateSimpleWindow(connection, RootWindow(connection, screen), 0, 0,
                                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                          BlackPixel(connection, screen), BlackPixel(connection, screen));
    window->_visual = DefaultVisual(connection, screen);
    window->_depth = DefaultDepth(connection, screen);
    XStoreName(connection, window->_window, title.c_str());
    XSelectInput(connection, window->_window,
                 ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | KeyPressMask | KeyReleaseMask);
    // One round trip for all the names; the server may go during it, and
    // then no other call follows.
    char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                     const_cast<char*>("CLIPBOARD"),    const_cast<char*>("UTF8_STRING"),
                     const_cast<char*>("TARGETS"),      const_cast<char*>("_KEEL_EVENT_MARK")};
    Atom atoms[6] = {};
    XInternAtoms(connection, names, 6, False, atoms);
    window->_protocolsAtom = atoms[0];
    window->_deleteWindowAtom = atoms[1];
    window->_clipboardAtom = atoms[2];
    window->_utf8Atom = atoms[3];
    window->_targetsAtom = atoms[4];
    window->_markAtom = atoms[5];
    if (!window->_displayLost) {
        // What XSetWMProtocols does, without its own round trip.
        XChangeProperty(connection, window->_window, atoms[0], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms[1]), 1);
        XMapWindow(connection, window->_window);
        XFlush(connection);
    }
    return window;
}

X11Window::~X11Window() {
    if (auto* image = static_cast<XImage*>(_frameImage)) {
        // The pixels were lent.
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (_display != nullptr && !_displayLost) {
        X11ServerWait waiting;
        if (isAlive()) {
            XDestroyWindow(display(_display), _window);
        }
        // The round trip of XCloseDisplay, made while the connection can
        // still be cut under it: a display that takes no requests holds the
        // app's end no longer than it holds a stop request.
        XSync(display(_display), False);
    }
    X11ServerWait::setCuttableConnection(nullptr);
    // A broken connection is left as it is: closing it only has Xlib
    // complain about every request it would have sent.
    if (_displayLost) {
        s_lostConnection = display(_display);
    } else if (_display != nullptr) {
        XCloseDisplay(display(_display));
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

bool X11Window::noteXError(int errorCode, int /*requestCode*/, unsigned long resource) {
    // Errors about other programs' windows (a clipboard requestor that
    // went) change nothing here.
    if ((errorCode != BadWindow && errorCode != BadDrawable) || !isOwnWindow(resource)) {
        return true;
    }
    // A request that crossed the window's destruction by another program:
    // the window is gone even before its DestroyNotify arrives. No request
    // can be sure not to cross it (a round trip before it only narrows the
    // moment), so this is how the app may first hear of it, not a fault.
    _destroyed = true;
    return false;
}

bool X11Window::confirmAlive() {
    if (!isAlive()) {
        return false;
    }
    X11ServerWait waiting;
    // A round trip: a destruction the server made before now has been told.
    Display* connection = display(_display);
    XSync(connection, False);
    if (isAlive()) {
        takeQueuedDestructions();
    }
    return isAlive();
}

void X11Window::noteDestruction(const void* rawEvent) {
    // One another program sends only claims it.
    const auto* event = static_cast<const XDestroyWindowEvent*>(rawEvent);
    if (!event->send_event && isOwnWindow(event->window)) {
        _destroyed = true;
    }
}

namespace {
// XCheckIfEvent's predicate: the server's destructions of the window's own
// windows. Makes no Xlib call.
Bool isOwnDestruction(Display* /*connection*/, XEvent* event, XPointer window) {
    return event->type == DestroyNotify && !event->xdestroywindow.send_event &&
           reinterpret_cast<const X11Window*>(window)->isOwnWindow(event->xdestroywindow.window);
}
} // namespace

void X11Window::takeQueuedDestructions() {
    // Reads what has arrived, without waiting. Other windows' destructions
    // are others' to see (whatever watches them through Xlib's filters),
    // and one another program sends claims nothing.
    XEvent event;
    while (XCheckIfEvent(display(_display), &event, isOwnDestruction, reinterpret_cast<XPointer>(this))) {
        noteDestruction(&event.xdestroywindow);
    }
}

bool X11Window::serverHungUp() {
    pollfd connection{ConnectionNumber(display(_display)), POLLRDHUP, 0};
    int ready = 0;
    do {
        ready = poll(&connection, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        noteDisplayLost();
        return true;
    }
    return false;
}

void X11Window::presentFrame(const uint32_t* pixels, int width, int height) {
    // No round trip here: on a slow link it would cost a frame its time
    // again. A server that hung up is seen on the socket; one that goes
    // during the put makes the write fail, which Xlib reports through the
    // I/O error handler.
    if (!isAlive() || serverHungUp()) {
        return;
    }
    X11ServerWait waiting;
    Display* connection = display(_display);
    takeQueuedDestructions();
    if (!isAlive()) {
        return;
    }
    auto* image = static_cast<XImage*>(_frameImage);
    if (image == nullptr || image->width != width || image->height != height) {
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        image = XCreateImage(connection, static_cast<Visual*>(_visual), static_cast<unsigned>(_depth), ZPixmap, 0,
                             nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        _frameImage = image;
        if (image == nullptr) {
            return;
        }
        // The usual 24-bit TrueColor visual takes the words as they are.
        const uint16_t probe = 1;
        const int hostOrder = *reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst;
        _frameNeedsConversion = image->bits_per_pixel != 32 || image->byte_order != hostOrder ||
                                image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 ||
                                image->blue_mask != 0xFF ||
                                image->bytes_per_line != width * 4;
        _convertedFrame.clear();
        if (_frameNeedsConversion) {
            _convertedFrame.resize(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
        }
    }
    if (_frameNeedsConversion) {
        image->data = _convertedFrame.data();
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) {
                XPutPixel(image, x, y, x11ImagePixel(image, row[x]));
            }
        }
    } else {
        // Only read by XPutImage.
        image->data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
    }
    // The screen's default GC fits the window (made at the root's depth):
    // no GC of our own to free, or to leave behind on a lost connection.
    XPutImage(connection, _window, DefaultGC(connection, DefaultScreen(connection)), image, 0, 0, 0, 0,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
    image->data = nullptr;
    if (!_displayLost) {
        XFlush(connection);
    }
}

void X11Window::noteDisplayLost() {
    _displayLost = true;
    if (_connectionEnd != nullptr) {
        _connectionEnd->reportLoss();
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

bool X11Window::nextEvent(void* event) {
    X11ServerWait waiting;
    Display* connection = display(_display);
    if (!isAlive() || XPending(connection) <= 0) {
        return false;
    }
    XNextEvent(connection, static_cast<XEvent*>(event));
    return true;
}

bool X11Window::processEvents() {
    bool handled = false;
    XEvent event;
    // The handlers run scripts: only the reading waits on the server.
    while (nextEvent(&event)) {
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
            // away only while it lasts: the window has not lost it. And any
            // program may send the window a focus change of its own making.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab || event.xfocus.send_event) {
                break;
            }
            if (_handlers.onFocus) {
                _handlers.onFocus(event.type == FocusIn);
            }
            break;
        case ConfigureNotify:
            // Only the server's own reports of the window itself size the
            // view: any program may send the window one that claims any size
            // (none, or more than GL can draw), and the box's moves come
            // here too.
            if (!event.xconfigure.send_event && event.xconfigure.window == _window && _handlers.onResize) {
                _handlers.onResize(event.xconfigure.width, event.xconfigure.height);
            }
            break;
        case DestroyNotify:
            // Another program destroyed the window (and the box inside it),
            // or the box alone: the window is gone either way, as when an X
            // error says so. The box hears its own destruction, so it is
            // seen at once, even while nothing is drawn on the box.
            noteDestruction(&event.xdestroywindow);
            break;
        case ClientMessage:
            // Only the window manager's close request: any program may send
            // any window of ours a message that merely looks like one.
            if (isCloseRequest(&event.xclient) && _handlers.onClose) {
                _handlers.onClose();
            } else if (event.xclient.window == _window && event.xclient.message_type == _markAtom &&
                       event.xclient.format == 32 &&
                       static_cast<unsigned long>(event.xclient.data.l[0]) == _marksSent) {
                _marksHandled = _marksSent;
            }
            break;
        case SelectionRequest:
            answerSelectionRequest(&event.xselectionrequest);
            break;
        case MappingNotify:
            // Keys are read through the new keyboard map from now on. The
            // refresh asks the server for the map; one another program
            // sends changes no map.
            if (!event.xmapping.send_event) {
                X11ServerWait waiting;
                XRefreshKeyboardMapping(&event.xmapping);
            }
            break;
        default:
            break;
        }
    }
    // Also a loss an error handler noted inside some other X call.
    reportLoss();
    return handled;
}

void X11Window::markEvents() {
    if (!isAlive()) {
        return;
    }
    X11ServerWait waiting;
    Display* connection = display(_display);
    // Sent to the window with no event mask, the message comes back to this
    // connection alone, after every event the server sent it before.
    XClientMessageEvent mark{};
    mark.type = ClientMessage;
    mark.window = _window;
    mark.message_type = _markAtom;
    mark.format = 32;
    mark.data.l[0] = static_cast<long>(++_marksSent);
    XSendEvent(connection, _window, False, NoEventMask, reinterpret_cast<XEvent*>(&mark));
    if (!_displayLost) {
        XFlush(connection);
    }
}

void X11Window::setClipboardText(const std::string& text) {
    _clipboardText = text;
    if (!isAlive()) {
        return;
    }
    X11ServerWait waiting;
    XSetSelectionOwner(display(_display), _clipboardAtom, _window, CurrentTime);
    if (!_displayLost) {
        XFlush(display(_display));
    }
}

void X11Window::answerSelectionRequest(const void* rawRequest) {
    X11ServerWait waiting;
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
    // A long text goes out at once, and may meet the connection's end.
    if (_displayLost) {
        return;
    }
    XSendEvent(request->display, request->requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    if (!_displayLost) {
        XFlush(request->display);
    }
}

} // namespace keel
