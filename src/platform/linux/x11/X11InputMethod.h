#pragma once

// The keyboard of a window as text: input methods turn key presses into the
// characters a user means. The locale's own input method (dead keys and
// compose sequences, from the locale's compose table) runs inside Xlib on
// the window's connection and waits on no one. When XMODIFIERS names an
// input method's server ("@im=NAME"), keys go to it once it has taken the
// window as a client (see X11InputMethodClient): its answers come later,
// from the frame loop, and nothing waits on it; until it is reached (keys
// typed while it is being reached wait a few seconds for it), and after it
// went, the locale's input method reads the keys. Keys the server
// hands back, or does not take, are read by the locale's input method too,
// so a key is composed once: by the server or here. Xlib types are passed
// as void* so that this header does not bring Xlib's macros along.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keel {

class X11InputMethodClient;
class X11Window;

class X11InputMethod {
public:
    // What a key means: its key symbol (0 when it has none) and the text it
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
    // of the connection once the window's display is lost.
    explicit X11InputMethod(X11Window* window);
    ~X11InputMethod();
    X11InputMethod(const X11InputMethod&) = delete;
    X11InputMethod& operator=(const X11InputMethod&) = delete;

    // True when Xlib's filters take the event (an XEvent*): a step of a
    // composition, or what another library on the connection watches.
    // Every event of `window` goes here first, whether or not an input
    // method is open, but the keys an input method reads (see takeKey). A
    // DestroyNotify another program sent goes to no filter.
    static bool filter(X11Window* window, void* event);
    // While focused, key presses are the box's; unfocusing drops a
    // composition in progress, and the answers the server gives later to
    // keys typed before.
    void setFocused(bool focused);
    // A key press or release (an XKeyEvent*) while the box is open. What it
    // means comes from takeKeys: at once when the locale's input method
    // reads it, once the server answered when it went there.
    void takeKey(void* keyEvent);
    // Reads what the server sent, without waiting on it; then what the
    // keys typed and answered since the last call mean, in order.
    std::vector<Key> takeKeys();
    // The box typed all keys takeKeys gave: keys held behind the server's
    // answers go on, to the box (and context) open now.
    void keysRead();
    // The box is about to close: the keys typed into it that still wait
    // for the server are read by the locale's input method now, so that
    // takeKeys gives them while the box is open.
    void finishTyping();
    // True while keys typed into the box wait for the server's answers (or
    // their meaning waits to be taken).
    bool hasWaitingKeys() const;
    // The server's connection, for the loop to wake on (-1: none).
    int serverConnectionFd() const;

private:
    void openLocal();
    // The locale's name as Xlib's input method has it.
    std::string localeName() const;
    // Reads the server's events and turns what it answered into keys.
    void pollServer();
    // Turns what the server answered into keys.
    void readAnswers();
    // A key event (an XKeyEvent*) through the locale's input method: what
    // it types, if anything, joins the keys.
    void readLocally(void* keyEvent);
    // What a key press means, read without composing.
    Key lookUp(void* keyEvent);
    // Text the server committed, in compound text, as UTF-8.
    std::string fromCompoundText(const std::string& text);

    X11Window* _owner;
    void* _localMethod = nullptr;
    void* _localContext = nullptr;
    std::unique_ptr<X11InputMethodClient> _server;
    // What keys meant, not yet taken.
    std::vector<Key> _keys;
};

} // namespace keel
