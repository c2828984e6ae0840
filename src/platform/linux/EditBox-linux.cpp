// keel::EditBox on Linux: the box is the KLTextInput widgets; this file is
// their delegate (text cut, reports, closing) and places them.

#include "platform/EditBox.h"

#include "platform/Application.h"
#include "platform/linux/ComposedText.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/KLTextInput.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keel {

namespace {

constexpr float kMultiLineBoxHeight = 120.0f;
constexpr float kOneLineBoxHeight = 40.0f;

// The options of the current show.
struct BoxState {
    int32_t maxLength = 0;
    bool multiple = false;
    bool confirmHold = false;
    bool delegateInstalled = false;
};

BoxState& box() {
    static BoxState state;
    return state;
}

KLEAGLView* glView() {
    Application* application = Application::getInstance();
    return application != nullptr ? application->getView() : nullptr;
}

// Calls jsb.onTextInput(event, text). The handler is looked up at every
// report, so a handler the scripts replaced is the one they hear from.
void report(const char* event, const std::string& text) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope handleScope(engine->_getIsolate());
    se::Value jsb;
    se::Value handler;
    if (!engine->getGlobalObject()->getProperty("jsb", &jsb) || !jsb.isObject() ||
        !jsb.toObject()->getProperty("onTextInput", &handler) || !handler.isObject() ||
        !handler.toObject()->isFunction()) {
        return;
    }
    handler.toObject()->call({se::Value(event), se::Value(text)}, nullptr);
}

// The view's frame in points, narrowed to its safe area.
Rect safeFrame() {
    KLEAGLView* view = glView();
    Rect frame(0.0f, 0.0f, view != nullptr ? view->getWidth() : 0.0f, view != nullptr ? view->getHeight() : 0.0f);
    if (DeviceLinux::systemVersion() >= 11.0f) {
        const Vec4 insets = DeviceLinux::getSafeAreaInsets();
        if (DeviceLinux::getInterfaceOrientation() == DeviceLinux::InterfaceOrientation::LandscapeLeft) {
            frame.origin.x = 0.0f;
            frame.size.width -= insets.w;
        } else {
            frame.origin.x += insets.y;
            frame.size.width -= insets.y;
        }
    }
    return frame;
}

// At the bottom of the safe frame, above the keyboard.
void placeBox(float keyboardHeight) {
    const Rect safe = safeFrame();
    const float height = box().multiple ? kMultiLineBoxHeight : kOneLineBoxHeight;
    KLTextInput::shared().setFrame(
        Rect(safe.origin.x, safe.size.height - height - keyboardHeight, safe.size.width, height));
}

// A change is reported once the text is what the box holds: cut to the
// maximum length first, before the composed sequence that would cross it.
void textDidChange() {
    KLTextInput& input = KLTextInput::shared();
    if (input.isComposing()) {
        return;
    }
    const int32_t maxLength = box().maxLength;
    const std::u32string& text = input.getTextCodePoints();
    if (maxLength >= 0 && ComposedText::utf16Length(text) > static_cast<size_t>(maxLength)) {
        input.cutTo(ComposedText::prefixWithin(text, static_cast<size_t>(maxLength)));
    }
    report("input", input.getText());
}

void confirmTapped() {
    report("confirm", KLTextInput::shared().getText());
    if (!box().confirmHold) {
        EditBox::complete();
    }
}

void installDelegate() {
    if (box().delegateInstalled) {
        return;
    }
    KLTextInput::Delegate delegate;
    delegate.textDidChange = textDidChange;
    delegate.returnPressed = [] { EditBox::complete(); };
    delegate.confirmTapped = confirmTapped;
    delegate.keyboardWillShow = [](float height) { placeBox(height); };
    // However the keyboard leaves, the box goes with it.
    delegate.keyboardWillHide = [](float, float) { EditBox::complete(); };
    KLTextInput::shared().setDelegate(std::move(delegate));
    box().delegateInstalled = true;
}

void applyFieldKeys(const EditBox::ShowInfo& info) {
    KLTextInput& input = KLTextInput::shared();
    const std::string& confirm = info.confirmType;
    if (confirm == "done") {
        input.setReturnKey(KLTextInput::ReturnKey::Done);
    } else if (confirm == "next") {
        input.setReturnKey(KLTextInput::ReturnKey::Next);
    } else if (confirm == "search") {
        input.setReturnKey(KLTextInput::ReturnKey::Search);
    } else if (confirm == "go") {
        input.setReturnKey(KLTextInput::ReturnKey::Go);
    } else if (confirm == "send") {
        input.setReturnKey(KLTextInput::ReturnKey::Send);
    }
    const std::string& type = info.inputType;
    if (type == "password") {
        input.setSecureEntry(true);
        input.setKeyboardType(KLTextInput::KeyboardType::Default);
        return;
    }
    input.setSecureEntry(false);
    if (type == "email") {
        input.setKeyboardType(KLTextInput::KeyboardType::EmailAddress);
    } else if (type == "number") {
        input.setKeyboardType(KLTextInput::KeyboardType::DecimalPad);
    } else if (type == "url") {
        input.setKeyboardType(KLTextInput::KeyboardType::URL);
    } else if (type == "text") {
        input.setKeyboardType(KLTextInput::KeyboardType::Default);
    }
}

} // namespace

void EditBox::show(const ShowInfo& info) {
    BoxState& state = box();
    state.maxLength = info.maxLength;
    state.multiple = info.multiple;
    state.confirmHold = info.confirmHold;
    if (KLEAGLView* view = glView()) {
        view->setPreventTouchEvent(true);
        view->setPreventedTouchHandler([] { EditBox::complete(); });
    }
    installDelegate();
    KLTextInput& input = KLTextInput::shared();
    input.setObservingKeyboard(true);
    input.select(info.multiple);
    placeBox(0.0f);
    if (!info.multiple) {
        applyFieldKeys(info);
    }
    input.setText(info.defaultValue);
    // The title's translation: this platform has none, so the key itself.
    input.setConfirmTitle(info.confirmType);
    input.open();
    input.displayIfNeeded();
}

void EditBox::hide() {
    KLTextInput& input = KLTextInput::shared();
    input.setObservingKeyboard(false);
    input.close();
    if (KLEAGLView* view = glView()) {
        view->setPreventTouchEvent(false);
    }
    input.displayIfNeeded();
}

void EditBox::complete() {
    KLTextInput& input = KLTextInput::shared();
    const uint64_t box = input.openCount();
    // The keys typed into the box belong in its last report.
    input.finishTyping();
    // A Return among them completed the box, and the game opened its next
    // box: that one is not completed by what was done before it opened.
    if (input.openCount() != box) {
        return;
    }
    if (!input.isOpen()) {
        hide();
        return;
    }
    // Closed before the report: a handler that opens a new box keeps it open.
    const std::string text = input.getText();
    hide();
    report("complete", text);
}

} // namespace keel
