#pragma once

// The text-input box's widgets on Linux: a one-line field and a multi-line
// text view that hold text, an insertion point, a composition, their
// keyboard settings and a confirm button. A presenter, when there is one
// (the window's box), shows them; without one they draw nothing. A user's
// actions come from that presenter (keys and clicks), from tests, or from a
// keyboard script in the settings: typing, composing, editing keys, the
// confirm button, the return key, a tap on the GL view, the keyboard going
// away. What those actions mean is the delegates' business (EditBox); the
// widgets only hold state and tell. Typed text is never logged.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "math/Rect.h"

namespace keel {

class KLTextInput {
public:
    enum class ReturnKey { Default, Done, Next, Search, Go, Send };
    enum class KeyboardType { Default, EmailAddress, DecimalPad, URL };

    // What the widgets tell their delegate.
    struct Delegate {
        // The text changed (after typing or a composition step).
        std::function<void()> textDidChange;
        // The one-line field's return key.
        std::function<void()> returnPressed;
        std::function<void()> confirmTapped;
        // The keyboard's frames: its height on the way in, its top edge
        // before and after on the way out.
        std::function<void(float height)> keyboardWillShow;
        std::function<void(float beginY, float endY)> keyboardWillHide;
    };

    // Shows the widgets: told to present them after changes, at the end of
    // each action (see displayIfNeeded).
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual void present(const KLTextInput& input) = 0;
        // The open box is about to close: what its keyboard still holds
        // for it (keys an input method has not read yet) is typed now.
        virtual void finishTyping() {}
    };

    enum class CaretMove { Left, Right, LineStart, LineEnd };

    static KLTextInput& shared();

    void setDelegate(Delegate delegate) { _delegate = std::move(delegate); }
    // Null: nothing shows the widgets.
    void setPresenter(Presenter* presenter);
    // Presents the widgets when something shown changed since the last time.
    void displayIfNeeded();

    // --- for the box ---
    // Picks the field or the text view as the widget the calls below set up.
    void select(bool multiLine);
    // Shows the selected widget with the keyboard focus.
    void open();
    // Removes the current widget and resigns its focus, once what its
    // keyboard still held for it is typed (see finishTyping).
    void close();
    // Has the presenter type what the keyboard still holds for the open
    // widget, so that its text is whole before it closes.
    void finishTyping();
    bool isOpen() const { return _open; }
    // How many times the widgets opened: tells a box from the next one.
    uint64_t openCount() const { return _openCount; }
    bool isMultiLine() const { return _multiLine; }
    // The current widget's text (with any composition in it), as UTF-8.
    std::string getText() const;
    // Replaces the current widget's text, ends any composition and puts the
    // insertion point at the end.
    void setText(const std::string& text);
    void setTextCodePoints(std::u32string text);
    // Keeps the first `length` code points; the insertion point stays where
    // it was, or at the new end.
    void cutTo(size_t length);
    const std::u32string& getTextCodePoints() const { return current().text; }
    // The insertion point, in code points from the start of the text.
    size_t getCaret() const { return current().caret; }
    bool isComposing() const { return current().markedLength > 0; }
    void setFrame(const Rect& frame);
    Rect getFrame() const { return current().frame; }
    void setConfirmTitle(const std::string& title);
    const std::string& getConfirmTitle() const { return current().confirmTitle; }
    // The field's keyboard.
    void setReturnKey(ReturnKey key) { _returnKey = key; }
    ReturnKey getReturnKey() const { return _returnKey; }
    void setKeyboardType(KeyboardType type) { _keyboardType = type; }
    KeyboardType getKeyboardType() const { return _keyboardType; }
    void setSecureEntry(bool secure);
    bool isSecureEntry() const { return _secureEntry; }
    // Keyboard notifications reach the delegate only while observed.
    void setObservingKeyboard(bool observing) { _observingKeyboard = observing; }
    // The GL view changed size: the open box is placed again, as when the
    // keyboard shows.
    void viewDidResize();

    // --- a user's actions; each does nothing while the box is closed ---
    // Inserts at the insertion point, after finishing any composition.
    void type(const std::string& text);
    // Shows `marked` as the text being composed at the insertion point
    // (replacing the previous one).
    void compose(const std::string& marked);
    // Finishes the composition: its text stays as typed text.
    void commit();
    // Backspace and Delete: the composed character before or after the
    // insertion point goes.
    void deleteBackward();
    void deleteForward();
    // Moves the insertion point by a composed character, or to the start or
    // end of its line; ends any composition.
    void moveCaret(CaretMove move);
    // Puts the insertion point at a boundary between composed characters
    // (a click in the box); ends any composition.
    void setCaret(size_t position);
    void pressConfirm();
    // The field's return key; in the text view it types a line feed.
    void pressReturn();
    // A touch on the GL view.
    void tapView();
    // The user puts the keyboard away (it moves down).
    void dismissKeyboard();

    // Steps played into the box while it is open, one per main-loop turn:
    // "type:TEXT", "compose:TEXT", "commit", "confirm", "return", "tap",
    // "dismiss". They wait while the box is closed.
    void setKeyboardScript(const std::vector<std::string>& steps);
    // Plays one step; false for one this keyboard does not know.
    bool playStep(const std::string& step);
    static bool isKeyboardStep(const std::string& step);

private:
    struct Widget {
        std::u32string text;
        // In code points; after the composition while there is one.
        size_t caret = 0;
        // The composition: the code points just before the insertion point.
        size_t markedLength = 0;
        Rect frame;
        std::string confirmTitle;
    };

    KLTextInput() = default;
    Widget& current() { return _multiLine ? _textView : _field; }
    const Widget& current() const { return _multiLine ? _textView : _field; }
    void changed();
    void needsDisplay() { _needsDisplay = true; }
    // Replaces [from, to) of the current text; the insertion point follows.
    void replace(size_t from, size_t to, const std::u32string& with);
    void schedulePlayback();
    void playNextStep();

    Delegate _delegate;
    Presenter* _presenter = nullptr;
    bool _needsDisplay = false;
    Widget _field;
    Widget _textView;
    bool _open = false;
    uint64_t _openCount = 0;
    bool _multiLine = false;
    bool _observingKeyboard = false;
    ReturnKey _returnKey = ReturnKey::Default;
    KeyboardType _keyboardType = KeyboardType::Default;
    bool _secureEntry = false;
    std::deque<std::string> _script;
    bool _playbackScheduled = false;
};

} // namespace keel
