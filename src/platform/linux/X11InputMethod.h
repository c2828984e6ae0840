#pragma once

// The keyboard of a window as text: the locale's X input method (XIM) turns
// key presses into the characters a user means, dead keys and compose
// sequences included (the input method shows a composition in its own
// window and hands over the finished text). Without an input method, keys
// still give Latin-1 text. Xlib types are passed as void* so that this
// header does not bring Xlib's macros along.

#include <string>

namespace keel {

class X11Window;

class X11InputMethod {
public:
    // One key press: its key symbol (0 when it has none) and the text it
    // types (UTF-8, maybe empty).
    struct Key {
        unsigned long keysym = 0;
        std::string text;
    };

    // Keys are read as UTF-8 text: the character type follows the user's
    // locale when that is UTF-8, else C.UTF-8 (which composes as the UTF-8
    // locales do). Numbers and messages keep the C locale. The locale is the
    // process's: called once, before the app starts threads of its own.
    static void useUtf8CharacterType();

    // For the keys that reach `window`, on its connection. Nothing is asked
    // of the connection once the window's display is lost, the input
    // method's own clean-up included. Most requests to the input method
    // wait for its server's answer (focus changes too): they are made as
    // X11ServerWait::On::InputMethod waits, after the window's queued
    // destructions of other clients' windows went through Xlib's filters,
    // so that a server that went is known before it is asked anything.
    explicit X11InputMethod(X11Window* window);
    // Asks nothing of the input method's server (see the .cpp): made for
    // the app's end, or after its server went.
    ~X11InputMethod();
    X11InputMethod(const X11InputMethod&) = delete;
    X11InputMethod& operator=(const X11InputMethod&) = delete;

    // True when Xlib's filters take the event (an XEvent*): a step of a
    // composition, the input method's own traffic, or what another library
    // on the connection watches. Every event of `window` goes here first,
    // whether or not an input method is open. A DestroyNotify another
    // program sent goes to no filter.
    static bool filter(X11Window* window, void* event);
    // While focused, key presses are the box's; unfocusing drops a
    // composition in progress.
    void setFocused(bool focused);
    // What a key press (an XKeyEvent*) means.
    Key lookup(void* keyEvent);

    bool hasInputMethod() const { return _context != nullptr; }
    // The input method's server went away: its handles are gone with it.
    void inputMethodDestroyed();
    // Since the server went, keys give Latin-1 text; a new input method
    // (the server started again, or the locale's own) has to be opened.
    bool serverWentAway() const { return _serverWentAway; }

private:
    bool open();

    X11Window* _owner;
    void* _inputMethod = nullptr;
    void* _context = nullptr;
    bool _serverWentAway = false;
};

} // namespace keel
