#pragma once

// A plain X11 window for the GL view when a display exists: the mouse acts
// as one touch, focus changes are the app becoming active or inactive, size
// changes lay the view out again, and closing asks the app to end. It also
// owns the CLIPBOARD selection for copied text. Keys are selected for whoever
// reads them (the text-input box, through the event filter).
//
// The window can go away under the app: another program may destroy it, or
// the X server may go (the connection breaks). Either way the window is then
// no longer alive, no X call may name it, and the app hears onClose or
// onDisplayLost once. Once the display is lost no X call at all is made on
// the connection, by this class or by anything that uses it: after its I/O
// error Xlib's requests are no longer harmless (it hands out no room for
// them, and most of its calls write there all the same). X errors are
// logged in one line each instead of ending the process as Xlib would.
//
// A display can also hold the app without going (see X11ServerWait.h):
// every X call that may wait on the server is made inside an X11ServerWait,
// and a stop request it leaves unanswered has the stop watchdog cut the
// connection under it; the app then ends as on a lost display.
//
// Other code on the connection may watch windows of its own through Xlib's
// event filters: every event that is not about the window's own windows
// stays where XFilterEvent finds it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keel {

class X11ConnectionEnd;

class X11Window {
public:
    enum class PointerPhase { Down, Move, Up };

    struct Handlers {
        std::function<void(PointerPhase phase, float x, float y)> onPointer;
        std::function<void(bool focused)> onFocus;
        std::function<void(int width, int height)> onResize;
        // Closed by the user, or destroyed by another program.
        std::function<void()> onClose;
        // The connection to the display broke: nothing can be shown any more.
        std::function<void()> onDisplayLost;
    };

    // Null when no display can be opened, or a stop request gave up its
    // opening.
    static X11Window* create(int width, int height, const std::string& title);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // The connection is this thread's alone: no other thread makes X calls.
    void* nativeDisplay() const { return _display; }
    unsigned long windowId() const { return _window; }
    int connectionFd() const;
    // False once the window was destroyed or the display lost: no X call may
    // name the window (or a window inside it) from then on.
    bool isAlive() const { return !_destroyed && !_displayLost; }
    bool isDisplayLost() const { return _displayLost; }
    // Windows made inside this one (the text-input box): an X error that
    // says one of them no longer exists means the window is gone.
    void addInnerWindow(unsigned long id);
    void removeInnerWindow(unsigned long id);
    // The window itself or one made inside it.
    bool isOwnWindow(unsigned long id) const;

    void setHandlers(Handlers handlers) { _handlers = std::move(handlers); }
    // Sees every event (an XEvent*) first; an event it returns true for is
    // taken, and the window does nothing more with it.
    void setEventFilter(std::function<bool(void* event)> filter) { _eventFilter = std::move(filter); }
    // Handles every pending event; true when there was any.
    bool processEvents();
    // Marks the events the X server has sent so far (a message of the
    // window's own, sent after them): hasEventsBeforeMark is true until the
    // window has handled them all. Waits for nothing.
    void markEvents();
    bool hasEventsBeforeMark() const { return isAlive() && _marksHandled != _marksSent; }
    void setClipboardText(const std::string& text);

    // Puts a frame on the window: `pixels` are words 0x??RRGGBB, `width` a
    // row, top row first. Waits for nothing from the server: a server that
    // hung up, or a destruction already told, is seen without a round trip
    // and nothing is sent; a destruction not yet told only makes the
    // request fail unlogged (isAlive is false afterwards).
    void presentFrame(const uint32_t* pixels, int width, int height);
    // isAlive after a round trip to the server, for a caller about to draw
    // on the window: a window destroyed from outside up to now is seen, not
    // drawn on (which would only be reported later, as X errors).
    bool confirmAlive();

    // From the X error handlers (no X call may be made there). False when
    // the error only says that the window is gone (a request crossed its
    // destruction).
    bool noteXError(int errorCode, int requestCode, unsigned long resource);
    void noteDisplayLost();

private:
    X11Window() = default;
    void answerSelectionRequest(const void* request);
    // True for the WM_DELETE_WINDOW protocol message (an XClientMessageEvent*)
    // to the window itself.
    bool isCloseRequest(const void* message) const;
    // Tells the app, once, that the window or the display went.
    void reportLoss();
    // True, and the display noted as lost, once the server hung up: looks
    // at the connection without reading from it or waiting.
    bool serverHungUp();
    // The next event, when one has come (waits for none); false once the
    // window is gone.
    bool nextEvent(void* event);
    // The window is gone when the server says it or the box in it was
    // destroyed (an XDestroyWindowEvent*).
    void noteDestruction(const void* event);
    // Notes the server's destructions of the window's own windows among the
    // events that have arrived, taking them from the queue; every other
    // event stays in it.
    void takeQueuedDestructions();

    void* _display = nullptr;
    unsigned long _window = 0;
    unsigned long _protocolsAtom = 0;
    unsigned long _deleteWindowAtom = 0;
    unsigned long _clipboardAtom = 0;
    unsigned long _utf8Atom = 0;
    unsigned long _targetsAtom = 0;
    unsigned long _markAtom = 0;
    // The marks sent, and the last one the window handled.
    unsigned long _marksSent = 0;
    unsigned long _marksHandled = 0;
    // For the frames: the window's visual (a Visual*) and depth, and the
    // image record of the last frame size (an XImage*) with, for visuals
    // that do not take the words as they are, its pixels.
    void* _visual = nullptr;
    int _depth = 0;
    void* _frameImage = nullptr;
    bool _frameNeedsConversion = false;
    std::vector<char> _convertedFrame;
    bool _buttonDown = false;
    bool _destroyed = false;
    bool _displayLost = false;
    bool _lossReported = false;
    std::vector<unsigned long> _innerWindows;
    std::unique_ptr<X11ConnectionEnd> _connectionEnd;
    std::string _clipboardText;
    Handlers _handlers;
    std::function<bool(void*)> _eventFilter;
};

} // namespace keel
