#include "platform/linux/KLTextInput.h"

#include "base/StringUtils.h"
#include "platform/Application.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

// Typed text as code points; ill-formed bytes are dropped.
std::u32string decode(const std::string& utf8) {
    std::string wellFormed;
    StringUtils::UTF8LooseFix(utf8, wellFormed);
    std::u32string codePoints;
    StringUtils::UTF8ToUTF32(wellFormed, codePoints);
    return codePoints;
}

std::string encode(const std::u32string& codePoints) {
    std::string utf8;
    utf8.reserve(codePoints.size());
    for (char32_t c : codePoints) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// An identity no mouse or test touch uses.
constexpr uintptr_t kTapIdentity = 0x7e47;

} // namespace

KLTextInput& KLTextInput::shared() {
    static KLTextInput input;
    return input;
}

void KLTextInput::open() {
    _open = true;
    if (_observingKeyboard && _delegate.keyboardWillShow) {
        // A desktop keyboard takes no room on the screen.
        _delegate.keyboardWillShow(0.0f);
    }
    schedulePlayback();
}

void KLTextInput::close() {
    _open = false;
}

std::string KLTextInput::getText() const {
    return encode(current().text);
}

void KLTextInput::setText(const std::string& text) {
    setTextCodePoints(decode(text));
}

void KLTextInput::setTextCodePoints(std::u32string text) {
    current().text = std::move(text);
    current().markedLength = 0;
}

void KLTextInput::changed() {
    if (_delegate.textDidChange) {
        _delegate.textDidChange();
    }
}

void KLTextInput::type(const std::string& text) {
    if (!_open) {
        return;
    }
    current().markedLength = 0;
    current().text += decode(text);
    changed();
}

void KLTextInput::compose(const std::string& marked) {
    if (!_open) {
        return;
    }
    Widget& widget = current();
    widget.text.resize(widget.text.size() - widget.markedLength);
    const std::u32string composed = decode(marked);
    widget.text += composed;
    widget.markedLength = composed.size();
    changed();
}

void KLTextInput::commit() {
    if (!_open || current().markedLength == 0) {
        return;
    }
    current().markedLength = 0;
    changed();
}

void KLTextInput::pressConfirm() {
    if (_open && _delegate.confirmTapped) {
        _delegate.confirmTapped();
    }
}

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

void KLTextInput::setKeyboardScript(const std::vector<std::string>& steps) {
    _script.assign(steps.begin(), steps.end());
    schedulePlayback();
}

namespace {

// A step's name and its text ("type:abc"): the text only for type and compose.
bool splitStep(const std::string& step, std::string* name, std::string* argument) {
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

void KLTextInput::schedulePlayback() {
    if (!_open || _script.empty() || _playbackScheduled) {
        return;
    }
    _playbackScheduled = true;
    RunLoop::main().dispatchAsync([this] { playNextStep(); });
}

void KLTextInput::playNextStep() {
    _playbackScheduled = false;
    if (!_open || _script.empty()) {
        return;
    }
    const std::string step = _script.front();
    _script.pop_front();
    playStep(step);
    schedulePlayback();
}

} // namespace keel
