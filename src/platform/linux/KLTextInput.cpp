/*
 * Holds the text-input box's two widgets, the one-line field and the multi-line text view, and
 * turns a user's actions into edits of the selected widget's text, insertion point and composition
 * length. current() picks the widget by _multiLine. Edits go through replace, which moves the
 * insertion point to the end of the new text, and then through changed, which marks the widgets
 * for presenting and tells the delegate. displayIfNeeded presents once for any number of marked
 * changes. A keyboard script is a queue of steps played one per main run-loop turn while the box
 * is open.
 */
#include "platform/linux/KLTextInput.h"

#include <algorithm>

#include "base/StringUtils.h"
#include "platform/Application.h"
#include "platform/linux/ComposedText.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

// Typed text as code points; ill-formed bytes are dropped.
std::u32string decode(const std::string& utf8) {
    return StringUtils::UTF8ToUTF32Loose(utf8);
}

// An identity no mouse or test touch uses.
constexpr uintptr_t kTapIdentity = 0x7e47;

} // namespace

// A function-local static; the constructor is private, so this is the only instance.
KLTextInput& KLTextInput::shared() {
    static KLTextInput input;
    return input;
}

// A new presenter is marked to be shown on the next displayIfNeeded; clearing it drops the mark.
void KLTextInput::setPresenter(Presenter* presenter) {
    _presenter = presenter;
    _needsDisplay = presenter != nullptr;
}

// The mark is cleared before presenting, so a change made during present marks the widgets again
// for the next call.
void KLTextInput::displayIfNeeded() {
    if (_needsDisplay && _presenter != nullptr) {
        _needsDisplay = false;
        _presenter->present(*this);
    }
}

void KLTextInput::select(bool multiLine) {
    _multiLine = multiLine;
    needsDisplay();
}

// The count rises only when a closed box opens, so opening an already open box does not count as a
// new one. The playback call starts a script that was waiting for the box to open.
void KLTextInput::open() {
    if (!_open) {
        ++_openCount;
    }
    _open = true;
    needsDisplay();
    if (_observingKeyboard && _delegate.keyboardWillShow) {
        // A desktop keyboard takes no room on the screen.
        _delegate.keyboardWillShow(0.0f);
    }
    schedulePlayback();
}

// finishTyping runs while _open is still true: it acts only on an open box, and what the presenter
// types then needs an open box to land.
void KLTextInput::close() {
    finishTyping();
    _open = false;
    needsDisplay();
}

void KLTextInput::finishTyping() {
    if (_open && _presenter != nullptr) {
        _presenter->finishTyping();
    }
}

void KLTextInput::viewDidResize() {
    if (_open && _observingKeyboard && _delegate.keyboardWillShow) {
        _delegate.keyboardWillShow(0.0f);
    }
}

std::string KLTextInput::getText() const {
    return StringUtils::UTF32ToUTF8(current().text);
}

void KLTextInput::setText(const std::string& text) {
    setTextCodePoints(decode(text));
}

// Ends any composition; the insertion point goes to the end, so a three-code-point text puts it at
// 3.
void KLTextInput::setTextCodePoints(std::u32string text) {
    Widget& widget = current();
    widget.text = std::move(text);
    widget.caret = widget.text.size();
    widget.markedLength = 0;
    needsDisplay();
}

// "hello" with the insertion point at 5 cut to 3 gives "hel" with it at 3. A length at or past the
// end changes nothing and marks nothing for display.
void KLTextInput::cutTo(size_t length) {
    Widget& widget = current();
    if (length >= widget.text.size()) {
        return;
    }
    widget.text.resize(length);
    widget.caret = std::min(widget.caret, length);
    widget.markedLength = 0;
    needsDisplay();
}

void KLTextInput::setFrame(const Rect& frame) {
    current().frame = frame;
    needsDisplay();
}

void KLTextInput::setConfirmTitle(const std::string& title) {
    current().confirmTitle = title;
    needsDisplay();
}

void KLTextInput::setSecureEntry(bool secure) {
    _secureEntry = secure;
    needsDisplay();
}

void KLTextInput::changed() {
    needsDisplay();
    if (_delegate.textDidChange) {
        _delegate.textDidChange();
    }
}

// Needs from <= to <= text size; std::u32string::replace throws out_of_range when from is past the
// end. For "abcd" with replace(2, 2, U"xy") the text becomes "abxycd" and the insertion point 4.
// Callers mark the change themselves.
void KLTextInput::replace(size_t from, size_t to, const std::u32string& with) {
    Widget& widget = current();
    widget.text.replace(from, to - from, with);
    widget.caret = from + with.size();
}

// Zeroing markedLength first keeps the composed text as typed text, so the new text goes after it.
void KLTextInput::type(const std::string& text) {
    if (!_open) {
        return;
    }
    Widget& widget = current();
    widget.markedLength = 0;
    replace(widget.caret, widget.caret, decode(text));
    changed();
}

// The previous composition, the markedLength code points before the insertion point, is replaced.
// For "abni" at 4 with 2 marked, compose("nih") gives "abnih" at 5 with 3 marked.
void KLTextInput::compose(const std::string& marked) {
    if (!_open) {
        return;
    }
    Widget& widget = current();
    const std::u32string composed = decode(marked);
    replace(widget.caret - widget.markedLength, widget.caret, composed);
    widget.markedLength = composed.size();
    changed();
}

// With nothing composed it returns early, so the delegate hears of no change.
void KLTextInput::commit() {
    if (!_open || current().markedLength == 0) {
        return;
    }
    current().markedLength = 0;
    changed();
}

// Any composition stays as typed text. At the start of the text nothing is deleted and the
// delegate is not told.
void KLTextInput::deleteBackward() {
    if (!_open) {
        return;
    }
    Widget& widget = current();
    widget.markedLength = 0;
    if (widget.caret == 0) {
        return;
    }
    // The last boundary before the insertion point.
    replace(ComposedText::sequenceStart(widget.text, widget.caret - 1), widget.caret, U"");
    changed();
}

void KLTextInput::deleteForward() {
    if (!_open) {
        return;
    }
    Widget& widget = current();
    widget.markedLength = 0;
    if (widget.caret >= widget.text.size()) {
        return;
    }
    replace(widget.caret, ComposedText::sequenceEnd(widget.text, widget.caret), U"");
    changed();
}

// The composition is committed first, which tells the delegate when there was one.
void KLTextInput::moveCaret(CaretMove move) {
    if (!_open) {
        return;
    }
    commit();
    Widget& widget = current();
    const std::u32string& text = widget.text;
    size_t caret = widget.caret;
    switch (move) {
    case CaretMove::Left:
    case CaretMove::Right:
        // Left at position 0 leaves the insertion point where it is.
        if (move == CaretMove::Left && caret > 0) {
            caret = ComposedText::sequenceStart(text, caret - 1);
        } else if (move == CaretMove::Right) {
            caret = ComposedText::sequenceEnd(text, caret);
        }
        break;
    case CaretMove::LineStart: {
        // The search starts at caret - 1, so a line break just before the insertion point counts;
        // caret 0 is handled first because caret - 1 would wrap. In "ab\ncd" position 5 goes to 3,
        // and 3 stays at 3.
        const size_t lineBreak = caret == 0 ? std::u32string::npos : text.rfind(U'\n', caret - 1);
        caret = lineBreak == std::u32string::npos ? 0 : lineBreak + 1;
        break;
    }
    case CaretMove::LineEnd: {
        // The search starts at the insertion point, so one already on a line break stays there; in
        // "ab\ncd" position 1 goes to 2.
        const size_t lineBreak = text.find(U'\n', caret);
        caret = lineBreak == std::u32string::npos ? text.size() : lineBreak;
        break;
    }
    }
    widget.caret = caret;
    needsDisplay();
}

void KLTextInput::setCaret(size_t position) {
    if (!_open) {
        return;
    }
    commit();
    Widget& widget = current();
    // The boundary at or before the position.
    widget.caret = ComposedText::sequenceStart(widget.text, position);
    needsDisplay();
}

void KLTextInput::pressConfirm() {
    if (_open && _delegate.confirmTapped) {
        _delegate.confirmTapped();
    }
}

// Going through type keeps the line feed subject to the same composition and change handling as
// typed text.
void KLTextInput::pressReturn() {
    if (!_open) {
        return;
    }
    if (_multiLine) {
        type("\n");
    } else if (_delegate.returnPressed) {
        _delegate.returnPressed();
    }
}

// A tap at (1, 1) in view points, begun and ended at once, through the GL view's normal touch
// handling.
void KLTextInput::tapView() {
    Application* application = Application::getInstance();
    if (!_open || application == nullptr || application->getView() == nullptr) {
        return;
    }
    const std::vector<KLTouch> touch{{kTapIdentity, 1.0f, 1.0f}};
    application->getView()->touchesBegan(touch);
    application->getView()->touchesEnded(touch);
}

void KLTextInput::dismissKeyboard() {
    if (_open && _observingKeyboard && _delegate.keyboardWillHide) {
        // The keyboard slides down out of the screen.
        const float bottom = getFrame().origin.y + getFrame().size.height;
        _delegate.keyboardWillHide(bottom, bottom + 1.0f);
    }
}

// Replaces any earlier script rather than adding to it.
void KLTextInput::setKeyboardScript(const std::vector<std::string>& steps) {
    _script.assign(steps.begin(), steps.end());
    schedulePlayback();
}

namespace {

// A step's name and its text ("type:abc"): the text only for type and compose.
bool splitStep(const std::string& step, std::string* name, std::string* argument) {
    // Only the first colon splits, so "type:a:b" types "a:b". A step carries text exactly when its
    // name is type or compose: "commit:x" and a bare "type" are both rejected.
    const size_t colon = step.find(':');
    *name = step.substr(0, colon);
    *argument = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    const bool takesText = *name == "type" || *name == "compose";
    if (takesText != (colon != std::string::npos)) {
        return false;
    }
    return takesText || *name == "commit" || *name == "confirm" || *name == "return" || *name == "tap" ||
           *name == "dismiss";
}

} // namespace

bool KLTextInput::isKeyboardStep(const std::string& step) {
    std::string name;
    std::string argument;
    return splitStep(step, &name, &argument);
}

// splitStep has already rejected unknown names, so the final branch can only be "dismiss".
bool KLTextInput::playStep(const std::string& step) {
    std::string name;
    std::string argument;
    if (!splitStep(step, &name, &argument)) {
        return false;
    }
    if (name == "type") {
        type(argument);
    } else if (name == "compose") {
        compose(argument);
    } else if (name == "commit") {
        commit();
    } else if (name == "confirm") {
        pressConfirm();
    } else if (name == "return") {
        pressReturn();
    } else if (name == "tap") {
        tapView();
    } else {
        dismissKeyboard();
    }
    return true;
}

// The flag keeps at most one step queued on the run loop; a closed box queues nothing until open
// calls this again.
void KLTextInput::schedulePlayback() {
    if (!_open || _script.empty() || _playbackScheduled) {
        return;
    }
    _playbackScheduled = true;
    RunLoop::main().dispatchAsync([this] { playNextStep(); });
}

// The flag is cleared first so the schedulePlayback call at the end can queue the next step. The
// box is checked again because it may have closed since this step was queued. The step is copied
// before pop_front destroys it, and each step is presented before the next one.
void KLTextInput::playNextStep() {
    _playbackScheduled = false;
    if (!_open || _script.empty()) {
        return;
    }
    const std::string step = _script.front();
    _script.pop_front();
    playStep(step);
    displayIfNeeded();
    schedulePlayback();
}

} // namespace keel
