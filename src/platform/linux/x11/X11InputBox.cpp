#include "platform/linux/x11/X11InputBox.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/RunLoop.h"
#include "platform/linux/x11/X11ImagePixel.h"
#include "platform/linux/x11/X11InputMethod.h"
#include "platform/linux/x11/X11ServerWait.h"
#include "platform/linux/x11/X11Window.h"

namespace keel {

namespace {

Display* displayOf(X11Window* window) {
    return static_cast<Display*>(window->nativeDisplay());
}

// Control characters (Ctrl with a letter, Escape, Tab, ...) type nothing.
std::string printable(const std::string& text) {
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c1) {
            ++i;
        } else if (byte >= 0x20 && byte != 0x7F) {
            kept += text[i];
        }
    }
    return kept;
}

} // namespace

X11InputBox::X11InputBox(X11Window* window, float contentScale)
    : _window(window), _scale(contentScale > 0.0f ? contentScale : 1.0f) {
    _window->setEventFilter([this](void* event) { return handleEvent(event); });
    KLTextInput::shared().setPresenter(this);
}

X11InputBox::~X11InputBox() {
    KLTextInput::shared().setPresenter(nullptr);
    _window->setEventFilter(nullptr);
    RunLoop::main().unwatchDescriptor(_watchedConnection);
    _inputMethod.reset();
    X11ServerWait waiting;
    if (_box != 0) {
        // A window destroyed from outside took the box with it.
        if (_window->isAlive()) {
            XDestroyWindow(displayOf(_window), _box);
        }
        // The box stays one of the window's own until the server has
        // answered every request on it: an error about it still on its way
        // (a request that crossed its destruction from outside) is known
        // then as the box's, not logged as a new one.
        if (!_window->isDisplayLost()) {
            XSync(displayOf(_window), False);
        }
        _window->removeInnerWindow(_box);
    }
}

void X11InputBox::createWindow() {
    X11ServerWait waiting;
    Display* display = displayOf(_window);
    XWindowAttributes parent{};
    XGetWindowAttributes(display, _window->windowId(), &parent);
    if (!_window->isAlive()) {
        return;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    // StructureNotify: the box's destruction by another program is heard
    // when it comes, also while nothing is drawn on the box.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    _box = XCreateWindow(display, _window->windowId(), 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixel | CWEventMask, &attributes);
    _window->addInnerWindow(_box);
    _visual = parent.visual;
    _depth = parent.depth;
}

void X11InputBox::openInputMethod() {
    if (_inputMethod != nullptr || !_window->isAlive()) {
        return;
    }
    _inputMethod = std::make_unique<X11InputMethod>(_window);
    if (_window->isAlive()) {
        _inputMethod->setFocused(_shown);
    }
}

void X11InputBox::processInputMethod() {
    if (_inputMethod == nullptr) {
        return;
    }
    const std::vector<X11InputMethod::Key> keys = _inputMethod->takeKeys();
    const int connection = _inputMethod->serverConnectionFd();
    if (connection != _watchedConnection) {
        RunLoop::main().unwatchDescriptor(_watchedConnection);
        RunLoop::main().watchDescriptor(connection);
        _watchedConnection = connection;
    }
    KLTextInput& input = KLTextInput::shared();
    if (!keys.empty() && input.isOpen()) {
        // A key that closes the box (Return) leaves the keys after it to
        // the box open then: the game's next box, or none.
        const bool outerKey = _typingKey;
        _typingKey = true;
        for (const X11InputMethod::Key& key : keys) {
            handleKey(key);
        }
        _typingKey = outerKey;
        input.displayIfNeeded();
    }
    // The keys after these go to the box (and context) they left open.
    _inputMethod->keysRead();
}

bool X11InputBox::hasWaitingKeys() const {
    return _shown && _inputMethod != nullptr && _inputMethod->hasWaitingKeys();
}

void X11InputBox::finishTyping() {
    // Closed by one of its keys, the box has all keys typed before it (the
    // server answers in order).
    if (_inputMethod == nullptr || !_shown || !_window->isAlive() || _typingKey) {
        return;
    }
    _inputMethod->finishTyping();
    processInputMethod();
}

void X11InputBox::present(const KLTextInput& input) {
    if (!_window->confirmAlive()) {
        // The window went, and the box with it: there is nothing to show on.
        _shown = false;
        return;
    }
    if (!input.isOpen()) {
        hide();
        return;
    }
    if (_box == 0) {
        createWindow();
    }
    // Every X call may be the one that meets the connection's end, and none
    // may follow it.
    if (_box == 0 || !_window->isAlive()) {
        _shown = false;
        return;
    }
    const Rect frame = input.getFrame();
    // A window has at least one pixel each way.
    const int width = std::max(1, static_cast<int>(std::lround(frame.size.width * _scale)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.size.height * _scale)));
    Display* display = displayOf(_window);
    {
        X11ServerWait waiting;
        XMoveResizeWindow(display, _box, static_cast<int>(std::lround(frame.origin.x * _scale)),
                          static_cast<int>(std::lround(frame.origin.y * _scale)), static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    }
    _pixelWidth = width;
    _pixelHeight = height;
    if (!_shown) {
        _painter.resetScroll();
    }
    InputBoxPainter::Box box;
    box.caret = input.getCaret();
    box.multiLine = input.isMultiLine();
    // Only the one-line field hides a password.
    box.secure = input.isSecureEntry() && !input.isMultiLine();
    box.confirmTitle = input.getConfirmTitle();
    box.width = static_cast<float>(width) / _scale;
    box.height = static_cast<float>(height) / _scale;
    _painter.layout(box, input.getTextCodePoints());
    const bool appearing = !_shown;
    if (appearing && _window->isAlive()) {
        X11ServerWait waiting;
        _shown = true;
        XMapRaised(display, _box);
        if (_inputMethod != nullptr && _window->isAlive()) {
            _inputMethod->setFocused(true);
        }
    }
    draw();
    if (appearing && _window->isAlive()) {
        // On the screen before the app goes on: what the app does next (a
        // line another program waits for) comes after the box.
        X11ServerWait waiting;
        XSync(display, False);
    }
}

void X11InputBox::hide() {
    if (!_shown) {
        return;
    }
    _shown = false;
    _pressingConfirm = false;
    if (!_window->isAlive()) {
        return;
    }
    X11ServerWait waiting;
    XUnmapWindow(displayOf(_window), _box);
    if (_inputMethod != nullptr && _window->isAlive()) {
        _inputMethod->setFocused(false);
    }
    if (_window->isAlive()) {
        XSync(displayOf(_window), False);
    }
}

void X11InputBox::draw() {
    // The box is drawn in memory and reaches the window as one picture: the
    // window never shows half a box, and no glyph is cached on the X server.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, _pixelWidth, _pixelHeight);
    cairo_t* cr = cairo_create(picture);
    cairo_scale(cr, _scale, _scale);
    _painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    putPicture(picture);
    cairo_surface_destroy(picture);
}

// Plain Xlib rather than a cairo surface on the window: cairo waits forever
// on the display's lock when the connection breaks inside one of its calls,
// while Xlib goes on, every call doing nothing.
void X11InputBox::putPicture(cairo_surface_t* picture) {
    if (!_window->isAlive()) {
        return;
    }
    X11ServerWait waiting;
    Display* display = displayOf(_window);
    XImage* image = XCreateImage(display, static_cast<Visual*>(_visual), static_cast<unsigned>(_depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(_pixelWidth), static_cast<unsigned>(_pixelHeight), 32, 0);
    if (image == nullptr) {
        return;
    }
    image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * _pixelHeight));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return;
    }
    const unsigned char* pixels = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    // Cairo's pixels are native 32-bit words 0x00RRGGBB: the usual 24-bit
    // TrueColor visual takes them as they are; others pixel by pixel.
    const uint16_t probe = 1;
    const int hostOrder = *reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst;
    const bool sameLayout = image->bits_per_pixel == 32 && image->byte_order == hostOrder &&
                            image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < _pixelHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        if (sameLayout) {
            memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line, row,
                   static_cast<size_t>(_pixelWidth) * 4);
            continue;
        }
        for (int x = 0; x < _pixelWidth; ++x) {
            XPutPixel(image, x, y, x11ImagePixel(image, row[x]));
        }
    }
    // The screen's own context: the box's window has the screen's depth
    // (it and the game's window copy it from their parents), and nothing is
    // made for the box window that could fail once another program
    // destroyed it, only to be reported again when freed.
    XPutImage(display, _box, DefaultGC(display, DefaultScreen(display)), image, 0, 0, 0, 0,
              static_cast<unsigned>(_pixelWidth), static_cast<unsigned>(_pixelHeight));
    XDestroyImage(image);
    if (_window->isAlive()) {
        XFlush(display);
    }
}

bool X11InputBox::handleEvent(void* rawEvent) {
    auto* event = static_cast<XEvent*>(rawEvent);
    KLTextInput& input = KLTextInput::shared();
    if (_shown && (event->type == KeyPress || (event->type == Expose && event->xexpose.window == _box))) {
        // The box is on the screen, or is typed into before it got there.
        openInputMethod();
    }
    // The box's keys go to its input method alone.
    const bool boxKey = (event->type == KeyPress || event->type == KeyRelease) && input.isOpen() &&
                        _inputMethod != nullptr;
    if (!boxKey && _window->isAlive() && X11InputMethod::filter(_window, rawEvent)) {
        return true;
    }
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        if (!boxKey) {
            return event->type == KeyRelease && input.isOpen();
        }
        _inputMethod->takeKey(&event->xkey);
        processInputMethod();
        return true;
    case Expose:
        if (event->xexpose.window != _box || _box == 0) {
            return false;
        }
        // An exposure may have been queued just before the window was
        // destroyed: the round trip tells before anything is drawn.
        if (_shown && event->xexpose.count == 0 && _window->confirmAlive()) {
            draw();
        }
        return true;
    case ButtonPress:
    case ButtonRelease:
        if (event->xbutton.window != _box || _box == 0) {
            return false;
        }
        if (event->xbutton.button == Button1) {
            handleButton(event->type == ButtonPress, event->xbutton.x, event->xbutton.y);
            input.displayIfNeeded();
        }
        return true;
    default:
        return false;
    }
}

void X11InputBox::handleKey(const X11InputMethod::Key& key) {
    KLTextInput& input = KLTextInput::shared();
    switch (key.keysym) {
    case XK_BackSpace:
        input.deleteBackward();
        return;
    case XK_Delete:
    case XK_KP_Delete:
        input.deleteForward();
        return;
    case XK_Left:
    case XK_KP_Left:
        input.moveCaret(KLTextInput::CaretMove::Left);
        return;
    case XK_Right:
    case XK_KP_Right:
        input.moveCaret(KLTextInput::CaretMove::Right);
        return;
    case XK_Home:
    case XK_KP_Home:
        input.moveCaret(KLTextInput::CaretMove::LineStart);
        return;
    case XK_End:
    case XK_KP_End:
        input.moveCaret(KLTextInput::CaretMove::LineEnd);
        return;
    case XK_Return:
    case XK_KP_Enter:
    case XK_ISO_Enter:
        input.pressReturn();
        return;
    default:
        break;
    }
    const std::string text = printable(key.text);
    if (!text.empty()) {
        input.type(text);
    }
}

void X11InputBox::handleButton(bool pressed, int x, int y) {
    KLTextInput& input = KLTextInput::shared();
    const float pointX = static_cast<float>(x) / _scale;
    const float pointY = static_cast<float>(y) / _scale;
    const bool onConfirm = _painter.isOnConfirmButton(pointX, pointY);
    if (pressed) {
        _pressingConfirm = onConfirm;
        if (!onConfirm) {
            input.setCaret(_painter.caretAt(pointX, pointY));
        }
    } else if (_pressingConfirm) {
        // A tap: the press and the release both on the button.
        _pressingConfirm = false;
        if (onConfirm) {
            input.pressConfirm();
        }
    }
}

} // namespace keel
