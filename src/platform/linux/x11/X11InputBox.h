#pragma once

// The text-input box in the app's X11 window: while the box is open it is a
// child window over the GL view, at the box's frame, drawn with cairo (the
// game's GL frame is never touched and goes on drawing beneath). Key presses
// reach the box through its input method; clicks in it place the
// insertion point or press its confirm button. A click on the view outside
// it is the GL view's touch, which closes the box.

#include <cairo.h>

#include <memory>

#include "platform/linux/x11/InputBoxPainter.h"
#include "platform/linux/KLTextInput.h"
#include "platform/linux/x11/X11InputMethod.h"

namespace keel {

class X11Window;

class X11InputBox : public KLTextInput::Presenter {
public:
    // Presents KLTextInput::shared() in `window` at this many pixels a point,
    // and takes the window's events that are the box's.
    X11InputBox(X11Window* window, float contentScale);
    ~X11InputBox() override;
    X11InputBox(const X11InputBox&) = delete;
    X11InputBox& operator=(const X11InputBox&) = delete;

    void present(const KLTextInput& input) override;
    // Types the keys the input method still holds for the closing box,
    // unless one of its keys closes it: those still held were typed after
    // that key, and go to the box open when they are read.
    void finishTyping() override;
    // Types what the input method's server answered; each turn of the loop.
    void processInputMethod();
    // True while keys typed into the open box wait for the server's answers:
    // they are the box's, and reach it within the first seconds.
    bool hasWaitingKeys() const;

private:
    // True when the event (an XEvent*) was the box's.
    bool handleEvent(void* event);
    void handleKey(const X11InputMethod::Key& key);
    void handleButton(bool pressed, int x, int y);
    void createWindow();
    // Reading the locale's compose table takes tens of milliseconds: the
    // input method opens once the box shows (its first exposure, or a key
    // typed before that), not before the box's first appearance.
    void openInputMethod();
    void draw();
    // Puts a cairo RGB24 picture of the box's size on the box window.
    void putPicture(cairo_surface_t* picture);
    void hide();

    X11Window* _window;
    float _scale;
    unsigned long _box = 0;
    // The window's visual (a Visual*), for the pictures put on the box.
    void* _visual = nullptr;
    int _depth = 0;
    int _pixelWidth = 1;
    int _pixelHeight = 1;
    std::unique_ptr<X11InputMethod> _inputMethod;
    // The server's connection the loop wakes on (-1: none).
    int _watchedConnection = -1;
    InputBoxPainter _painter;
    bool _shown = false;
    // A key from the input method is being typed into the box.
    bool _typingKey = false;
    // A press began on the confirm button: a release on it is a tap.
    bool _pressingConfirm = false;
};

} // namespace keel
