// Acts on keel's window as a user and a window manager would, for the
// script tests that run in a window under their own X server ($DISPLAY):
//
//   keel_test_x11_driver focus         gives the window the keyboard focus
//   keel_test_x11_driver unfocus       takes the focus away (to no window)
//   keel_test_x11_driver grab          grabs the keyboard and lets it go, as
//                                      a window switcher or hot key does
//   keel_test_x11_driver click X Y     a left click at (X, Y) in the window
//   keel_test_x11_driver shot FILE     writes the window's next presented
//                                      frame as PNG
//   keel_test_x11_driver close         asks the window to close, as its
//                                      close button does
//
// The window is keel's top-level window (its title starts with "Keel - "),
// waited for until it is mapped. Each step has reached the X server when the
// driver exits, so the window gets its events in the order of the steps.
// Exit status 0 on success; 1 with a message otherwise.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

int click(Display* display, Window window, int x, int y) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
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

// Keel presents a frame by drawing the whole window in one request, and
// keeps presenting: the first drawing reported after the damage watch is set
// up is a whole frame, presented after the step began.
int shot(Display* display, Window window, const char* path) {
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        return failWith("the X server has no DAMAGE");
    }
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify) {
            break;
        }
    }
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
    fprintf(stderr, "usage: keel_test_x11_driver focus | unfocus | grab | click X Y | shot FILE | close\n");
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
    } else if (step == "shot" && argc == 3) {
        status = shot(display, window, argv[2]);
    } else if (step == "close" && argc == 2) {
        status = closeWindow(display, window);
    } else {
        status = usage();
    }
    XCloseDisplay(display);
    return status;
}
