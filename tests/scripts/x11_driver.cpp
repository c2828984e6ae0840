// Acts on keel's window as a user and a window manager would, for the
// script tests that run in a window under their own X server ($DISPLAY):
//
//   keel_test_x11_driver focus         gives the window the keyboard focus
//   keel_test_x11_driver unfocus       takes the focus away (to no window)
//   keel_test_x11_driver grab          grabs the keyboard and lets it go, as
//                                      a window switcher or hot key does
//   keel_test_x11_driver click X Y     a left click at (X, Y) in the window
//   keel_test_x11_driver type TEXT     presses and releases the keys that type
//                                      TEXT (UTF-8), with Shift where the
//                                      keyboard map needs it
//   keel_test_x11_driver key NAME...   presses and releases keys by their
//                                      key symbol names (BackSpace, Left,
//                                      Return, dead_acute, Multi_key, ...);
//                                      NAME+NAME... holds keys together
//                                      (Control_L+space)
//   keel_test_x11_driver shot FILE     writes the window's next presented
//                                      frame as PNG
//   keel_test_x11_driver close         asks the window to close, as its
//                                      close button does
//   keel_test_x11_driver destroy       destroys the window, as another
//                                      program may (xdotool windowclose)
//   keel_test_x11_driver destroy-box   destroys the text-input box's window
//                                      (the window's child) the same way
//   keel_test_x11_driver expose-destroy  has the box drawn again (an Expose)
//                                      and destroys the window right after:
//                                      keel gets the box's Expose first
//   keel_test_x11_driver message TARGET TYPE WORD [FORMAT]
//                                      sends TARGET (window or box) a client
//                                      message of type TYPE (an atom name)
//                                      whose first word is the atom WORD, in
//                                      FORMAT (8 or 32, default 32)
//   keel_test_x11_driver configure W H sends the window a ConfigureNotify that
//                                      claims the size W x H, as any program
//                                      may (the window keeps its size)
//   keel_test_x11_driver claim-destroyed  sends the window a DestroyNotify
//                                      that claims it was destroyed (it was
//                                      not)
//   keel_test_x11_driver claim-focus in|out  sends the window a FocusIn or
//                                      FocusOut that claims the focus came or
//                                      went (it did not)
//   keel_test_x11_driver input-method NAME present|gone  waits until the
//                                      input method's server NAME takes
//                                      clients, or until its windows are gone
//   keel_test_x11_driver serve-input-method NAME MODE  serves as the input
//                                      method's server NAME, answering keys
//                                      as MODE says (input_method_server.cpp)
//   keel_test_x11_driver serve-input-method-that-quits NAME  serves as the
//                                      input method's server NAME until a
//                                      client first asks it anything, then
//                                      exits, as a server that crashes while
//                                      a client connects
//   keel_test_x11_driver grab-server MS [keymap]
//                                      grabs the X server for MS
//                                      milliseconds (or until the server
//                                      ends), as a screen locker may: a
//                                      process of its own holds the grab, and
//                                      the step ends once it is held. Within
//                                      the grab it may send the window a
//                                      keyboard MappingNotify of its own
//                                      making
//
// Keys are real key events of the X server (XTest), so keel reads them as a
// keyboard's, through its input method; they go to the window with the
// keyboard focus. A key symbol the server's keyboard map lacks is bound to a
// spare keycode first, for the rest of the server's life.
//
// The window is keel's top-level window (its title starts with "Keel - "),
// waited for until it is mapped. Each step has reached the X server when the
// driver exits, so the window gets its events in the order of the steps.
// Exit status 0 on success; 1 with a message otherwise.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "input_method_server.h"

namespace {

constexpr const char* kTitlePrefix = "Keel - ";

int failWith(const std::string& message) {
    fprintf(stderr, "x11 driver: %s\n", message.c_str());
    return 1;
}

bool isKeelWindow(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool matches = strncmp(name, kTitlePrefix, strlen(kTitlePrefix)) == 0;
    XFree(name);
    XWindowAttributes attributes{};
    return matches && XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

Window findKeelWindow(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == None; ++i) {
            if (isKeelWindow(display, children[i])) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

// Waits for keel's window to be mapped: every map of a top-level window
// after the first look is an event on the root window.
Window waitForKeelWindow(Display* display) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    Window window = findKeelWindow(display);
    while (window == None) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            window = findKeelWindow(display);
        }
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return window;
}

bool hasXTest(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
}

int click(Display* display, Window window, int x, int y) {
    if (!hasXTest(display)) {
        return failWith("the X server has no XTEST");
    }
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XSync(display, False);
    return 0;
}

// The keycode that gives `keysym`, and whether Shift is needed for it.
bool keyFor(Display* display, KeySym keysym, KeyCode* code, bool* shift) {
    *code = XKeysymToKeycode(display, keysym);
    if (*code != 0) {
        for (int level = 0; level < 2; ++level) {
            if (XkbKeycodeToKeysym(display, *code, 0, level) == keysym) {
                *shift = level == 1;
                return true;
            }
        }
    }
    // A keycode without symbols takes it, on both levels.
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (map == nullptr) {
        return false;
    }
    int spare = 0;
    for (int keycode = last; keycode >= first && spare == 0; --keycode) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) {
            empty = empty && map[(keycode - first) * perCode + i] == NoSymbol;
        }
        spare = empty ? keycode : 0;
    }
    XFree(map);
    if (spare == 0) {
        return false;
    }
    KeySym both[] = {keysym, keysym};
    XChangeKeyboardMapping(display, spare, 2, both, 1);
    XSync(display, False);
    *code = static_cast<KeyCode>(spare);
    *shift = false;
    return true;
}

int pressKeys(Display* display, const std::vector<KeySym>& keysyms) {
    if (!hasXTest(display)) {
        return failWith("the X server has no XTEST");
    }
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    for (KeySym keysym : keysyms) {
        KeyCode code = 0;
        bool shift = false;
        if (!keyFor(display, keysym, &code, &shift)) {
            return failWith(std::string("no key for ") + XKeysymToString(keysym));
        }
        if (shift) {
            XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
        }
    }
    XSync(display, False);
    return 0;
}

// Keys held down together ("Control_L+space"): each goes down in turn, and
// up in the reverse order.
int pressChord(Display* display, const std::vector<KeySym>& keysyms) {
    if (!hasXTest(display)) {
        return failWith("the X server has no XTEST");
    }
    std::vector<KeyCode> codes;
    for (KeySym keysym : keysyms) {
        KeyCode code = 0;
        bool shift = false;
        if (!keyFor(display, keysym, &code, &shift)) {
            return failWith(std::string("no key for ") + XKeysymToString(keysym));
        }
        codes.push_back(code);
    }
    for (KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    XSync(display, False);
    return 0;
}

// The key symbols of UTF-8 text: Latin-1 characters are their own, the
// others are Unicode key symbols; a line feed is Return.
bool keysymsOf(const std::string& text, std::vector<KeySym>* keysyms) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        unsigned long codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t j = 1; j < length; ++j) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        i += length;
        if (codePoint == '\n') {
            keysyms->push_back(XK_Return);
        } else if ((codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
            keysyms->push_back(codePoint);
        } else {
            keysyms->push_back(0x01000000 | codePoint);
        }
    }
    return true;
}

int grabKeyboard(Display* display) {
    if (XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
        GrabSuccess) {
        return failWith("cannot grab the keyboard");
    }
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return 0;
}

int closeWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

// The text-input box: the one child window keel makes in its window.
Window findBox(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window box = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        box = count > 0 ? children[0] : None;
        XFree(children);
    }
    return box;
}

int destroyBox(Display* display, Window window) {
    const Window box = findBox(display, window);
    if (box == None) {
        return failWith("the window has no box");
    }
    XDestroyWindow(display, box);
    XSync(display, False);
    return 0;
}

// With the server grabbed, keel can make no request between the two: it
// reads the box's Expose and then the window's destruction.
int exposeAndDestroy(Display* display, Window window) {
    const Window box = findBox(display, window);
    XWindowAttributes attributes{};
    if (box == None || XGetWindowAttributes(display, box, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return failWith("the window shows no box");
    }
    XGrabServer(display);
    XClearArea(display, box, 0, 0, 0, 0, True);
    XDestroyWindow(display, window);
    XUngrabServer(display);
    XSync(display, False);
    return 0;
}

int sendMessage(Display* display, Window window, const std::string& target, const char* type, const char* word,
                int format) {
    const Window to = target == "window" ? window : target == "box" ? findBox(display, window) : None;
    if (to == None) {
        return failWith("no message target " + target);
    }
    if (format != 8 && format != 32) {
        return failWith("no message format " + std::to_string(format));
    }
    const Atom atom = XInternAtom(display, word, False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = format;
    // The atom's bytes as the first word of the format.
    if (format == 32) {
        event.xclient.data.l[0] = static_cast<long>(atom);
    } else {
        for (int i = 0; i < 4; ++i) {
            event.xclient.data.b[i] = static_cast<char>((atom >> (8 * i)) & 0xFF);
        }
    }
    XSendEvent(display, to, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

// Sends the window an event made up here, to those who selected `mask`, as
// any program may; the server marks it as sent.
int sendClaim(Display* display, Window window, long mask, XEvent* event) {
    XSendEvent(display, window, False, mask, event);
    XSync(display, False);
    return 0;
}

int sendConfigure(Display* display, Window window, int width, int height) {
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.width = width;
    event.xconfigure.height = height;
    return sendClaim(display, window, StructureNotifyMask, &event);
}

int sendDestroyClaim(Display* display, Window window) {
    XEvent event{};
    event.xdestroywindow.type = DestroyNotify;
    event.xdestroywindow.event = window;
    event.xdestroywindow.window = window;
    return sendClaim(display, window, StructureNotifyMask, &event);
}

int sendFocusClaim(Display* display, Window window, const std::string& direction) {
    if (direction != "in" && direction != "out") {
        return failWith("no focus direction " + direction);
    }
    XEvent event{};
    event.xfocus.type = direction == "in" ? FocusIn : FocusOut;
    event.xfocus.window = window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    return sendClaim(display, window, FocusChangeMask, &event);
}

// An input method's server owns the selection "@server=NAME" from when it
// takes clients to when its windows are gone.
int waitForInputMethod(Display* display, const std::string& name, const std::string& state) {
    if (state != "present" && state != "gone") {
        return failWith("no input method state " + state);
    }
    const Atom selection = XInternAtom(display, ("@server=" + name).c_str(), False);
    for (int tries = 0; tries < 600; ++tries) {
        if ((XGetSelectionOwner(display, selection) != None) == (state == "present")) {
            return 0;
        }
        usleep(50 * 1000);
    }
    return failWith("the input method " + name + " is not " + state + " after 30 s");
}

// An input method's server that dies in the handshake: it registers as a
// real one does (the selection "@server=NAME" and the root window's
// XIM_SERVERS list) and exits, without a word, when a client first asks it
// anything. Runs until then.
int serveInputMethodThatQuits(Display* display, const std::string& name) {
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, ("@server=" + name).c_str(), False);
    XSetSelectionOwner(display, selection, window, CurrentTime);
    XChangeProperty(display, root, XInternAtom(display, "XIM_SERVERS", False), XA_ATOM, 32, PropModePrepend,
                    reinterpret_cast<const unsigned char*>(&selection), 1);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            _exit(0);
        }
    }
}

// The grab belongs to a connection, and ends with it: a process of its own
// keeps it while the steps go on. It lets go early when the X server ends
// (its connection hangs up), so it outlives no test.
int grabServer(Display* display, Window window, int milliseconds, bool claimKeymapChange) {
    int held[2];
    if (pipe(held) != 0) {
        return failWith("no pipe");
    }
    const pid_t holder = fork();
    if (holder < 0) {
        return failWith("cannot start the grab's process");
    }
    if (holder == 0) {
        close(held[0]);
        close(ConnectionNumber(display));
        // The test's output is not held open by it.
        const int nowhere = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) {
            dup2(nowhere, fd);
        }
        Display* grabbing = XOpenDisplay(nullptr);
        if (grabbing == nullptr) {
            _exit(1);
        }
        XGrabServer(grabbing);
        if (claimKeymapChange) {
            XEvent event{};
            event.xmapping.type = MappingNotify;
            event.xmapping.window = window;
            event.xmapping.request = MappingKeyboard;
            int last = 0;
            XDisplayKeycodes(grabbing, &event.xmapping.first_keycode, &last);
            event.xmapping.count = last - event.xmapping.first_keycode + 1;
            XSendEvent(grabbing, window, False, NoEventMask, &event);
        }
        XSync(grabbing, False);
        const char byte = 1;
        if (write(held[1], &byte, 1) != 1) {
            _exit(1);
        }
        close(held[1]);
        // What the server sends meanwhile (a keyboard map change) is read
        // and dropped; an end of the connection is the server gone.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + milliseconds;
        for (;;) {
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
            pollfd connection{ConnectionNumber(grabbing), POLLIN, 0};
            if (left <= 0 || poll(&connection, 1, static_cast<int>(left)) <= 0) {
                break;
            }
            char sent[256];
            if (read(connection.fd, sent, sizeof sent) <= 0) {
                break;
            }
        }
        // Exits without a word to a server that may be gone: the grab ends
        // with the connection.
        _exit(0);
    }
    close(held[1]);
    char byte = 0;
    const bool isHeld = read(held[0], &byte, 1) == 1;
    close(held[0]);
    if (!isHeld) {
        waitpid(holder, nullptr, 0);
        return failWith("the X server could not be grabbed");
    }
    // Closing this connection would wait for an answer the grab holds back.
    _exit(0);
}

// A colour channel of a pixel by its mask, scaled to 8 bits.
png_byte channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    return static_cast<png_byte>(((pixel & mask) >> shift) * 255 / maximum);
}

// Waits up to `milliseconds` for a DAMAGE report; false when none came.
bool nextDamage(Display* display, int damageEvent, int milliseconds) {
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                return true;
            }
        }
        if (milliseconds < 0) {
            XEvent event;
            XPeekEvent(display, &event);
            continue;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, milliseconds) <= 0) {
            return false;
        }
    }
}

// Keel presents a frame by drawing the whole window in one request, and
// keeps presenting. The first drawing reported after the damage watch is set
// up may be a frame keel sent before the step began that the X server had
// not drawn yet (a busy server draws it late); the next one, when one comes
// soon (nothing comes while a box covers the whole window), is a whole frame
// presented after the step began.
int shot(Display* display, Window window, const char* path) {
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        return failWith("the X server has no DAMAGE");
    }
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    nextDamage(display, damageEvent, -1);
    // Reported again at the next drawing.
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    nextDamage(display, damageEvent, 500);
    XDamageDestroy(display, damage);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return failWith("the window is gone");
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return failWith("cannot read the window");
    }
    std::vector<png_byte> rgba(static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            png_byte* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(image->width) + x) * 4];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
            out[3] = 255;
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image->width);
    png.height = static_cast<png_uint_32>(image->height);
    png.format = PNG_FORMAT_RGBA;
    XDestroyImage(image);
    if (!png_image_write_to_file(&png, path, 0, rgba.data(), 0, nullptr)) {
        return failWith(std::string("cannot write ") + path + ": " + png.message);
    }
    return 0;
}

int usage() {
    fprintf(stderr, "usage: keel_test_x11_driver focus | unfocus | grab | click X Y | type TEXT | key NAME... | "
                    "shot FILE | close | destroy | destroy-box | expose-destroy | "
                    "message window|box TYPE WORD [8|32] | configure W H | claim-destroyed | claim-focus in|out | "
                    "input-method NAME present|gone | serve-input-method NAME MODE | serve-input-method-that-quits NAME | "
                    "grab-server MS [keymap]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string step = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return failWith("cannot open the display");
    }
    const Window window = waitForKeelWindow(display);
    int status = 0;
    if (step == "focus" && argc == 2) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    } else if (step == "unfocus" && argc == 2) {
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
        XSync(display, False);
    } else if (step == "grab" && argc == 2) {
        status = grabKeyboard(display);
    } else if (step == "click" && argc == 4) {
        status = click(display, window, atoi(argv[2]), atoi(argv[3]));
    } else if (step == "type" && argc == 3) {
        std::vector<KeySym> keysyms;
        status = keysymsOf(argv[2], &keysyms) ? pressKeys(display, keysyms) : failWith("the text is no UTF-8");
    } else if (step == "key" && argc >= 3) {
        for (int i = 2; i < argc && status == 0; ++i) {
            std::vector<KeySym> chord;
            std::string names = argv[i];
            for (size_t at = 0; status == 0 && at <= names.size();) {
                const size_t plus = std::min(names.find('+', at), names.size());
                const std::string name = names.substr(at, plus - at);
                const KeySym keysym = XStringToKeysym(name.c_str());
                status = keysym == NoSymbol ? failWith("no key symbol " + name) : 0;
                chord.push_back(keysym);
                at = plus + 1;
            }
            if (status == 0) {
                status = chord.size() == 1 ? pressKeys(display, chord) : pressChord(display, chord);
            }
        }
    } else if (step == "shot" && argc == 3) {
        status = shot(display, window, argv[2]);
    } else if (step == "close" && argc == 2) {
        status = closeWindow(display, window);
    } else if (step == "destroy" && argc == 2) {
        XDestroyWindow(display, window);
        XSync(display, False);
    } else if (step == "destroy-box" && argc == 2) {
        status = destroyBox(display, window);
    } else if (step == "expose-destroy" && argc == 2) {
        status = exposeAndDestroy(display, window);
    } else if (step == "message" && (argc == 5 || argc == 6)) {
        status = sendMessage(display, window, argv[2], argv[3], argv[4], argc == 6 ? atoi(argv[5]) : 32);
    } else if (step == "configure" && argc == 4) {
        status = sendConfigure(display, window, atoi(argv[2]), atoi(argv[3]));
    } else if (step == "claim-destroyed" && argc == 2) {
        status = sendDestroyClaim(display, window);
    } else if (step == "claim-focus" && argc == 3) {
        status = sendFocusClaim(display, window, argv[2]);
    } else if (step == "input-method" && argc == 4) {
        status = waitForInputMethod(display, argv[2], argv[3]);
    } else if (step == "serve-input-method" && argc == 4) {
        status = serveInputMethod(argv[2], argv[3]);
    } else if (step == "serve-input-method-that-quits" && argc == 3) {
        status = serveInputMethodThatQuits(display, argv[2]);
    } else if (step == "grab-server" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "keymap"))) {
        status = grabServer(display, window, atoi(argv[2]), argc == 4);
    } else {
        status = usage();
    }
    XCloseDisplay(display);
    return status;
}
