/*
 * Drives the shared KLTextInput box from both sides: scripts open it through jsb.showInputBox, and
 * the test types, composes, moves the caret and presses keys on it directly. Each report the box
 * sends reaches jsb.onTextInput, and the fixture's handler records it as "event:text" in
 * `reports`, with touches counted apart. The tests check the maximum length, composition, caret
 * moves counted in code points, and when a box confirms or completes and closes. They also check
 * how handlers may reopen the box and where it is framed in the view. TearDown hides any open box
 * and resets DeviceLinux, so insets and orientation set in one test do not reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "TestApp.h"
#include "platform/EditBox.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/KLTextInput.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keeltest {
namespace {

using keel::KLTextInput;

// The scripts record every report of the box as "event:text", and touches.
class InputBox : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A second showInputBox does not clear `reports`, so reports from successive boxes pile up
        // in one list.
        eval("var reports = []; jsb.onTextInput = function (e, t) { reports.push(e + ':' + t); };"
             "var touches = 0; jsb.onTouchStart = function () { ++touches; };");
    }
    void TearDown() override {
        // Hiding first closes any box a test left open before the device settings are reset.
        keel::EditBox::hide();
        keel::DeviceLinux::reset();
    }
    static std::string reports() { return eval("reports.join('|')").toString(); }
    static void show(const std::string& options) { eval("jsb.showInputBox(" + options + ")"); }
    // box() is the one shared instance that showInputBox configures.
    static KLTextInput& box() { return KLTextInput::shared(); }
};

TEST_F(InputBox, InputReportsTheTextCutToMaxLength) {
    show("{defaultValue: '', maxLength: 5, multiple: false}");
    // abcd fills 4 of the 5 places, so only the e of ef fits, and the report carries the cut text.
    box().type("abcd");
    box().type("ef");
    EXPECT_EQ(reports(), "input:abcd|input:abcde");
    EXPECT_EQ(box().getText(), "abcde");
}

TEST_F(InputBox, AnEmojiAcrossTheLimitIsCutWhole) {
    // The one-line field and the text view cut the same way.
    for (const char* multiple : {"false", "true"}) {
        eval("reports = []");
        show(std::string("{defaultValue: 'abcd', maxLength: 5, multiple: ") + multiple + "}");
        // This emoji is two code points. With one place left after abcd it is refused whole, yet a
        // report with the unchanged text still goes out.
        box().type("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, medium skin tone
        EXPECT_EQ(reports(), "input:abcd") << multiple;
        // The grinning face does not fit either. The cut keeps only a prefix of what was typed, so
        // the x after it is dropped too.
        box().type("\xF0\x9F\x98\x80x"); // a grinning face, then x
        EXPECT_EQ(box().getText(), "abcd") << multiple;
        // A single e fits the one place left.
        box().type("e");
        EXPECT_EQ(box().getText(), "abcde") << multiple;
        // Hidden so the next pass opens a fresh box.
        keel::EditBox::hide();
    }
}

TEST_F(InputBox, MaxLengthLimits) {
    // A negative maxLength sets no limit.
    show("{defaultValue: '', maxLength: -1, multiple: false}");
    box().type(std::string(300, 'x'));
    EXPECT_EQ(box().getText().size(), 300u);
    // A maxLength of 0 lets nothing in.
    show("{defaultValue: '', maxLength: 0, multiple: false}");
    box().type("y");
    EXPECT_EQ(box().getText(), "");
}

TEST_F(InputBox, ACompositionIsReportedWhenItEnds) {
    show("{defaultValue: 'a', maxLength: 3, multiple: false}");
    // Marked text is not reported; only the commit sends a report.
    box().compose("k");
    box().compose("\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x84"); // three kana, past the limit while composing
    EXPECT_EQ(reports(), "");
    EXPECT_TRUE(box().isComposing());
    // The commit cuts a plus three kana to the limit of 3, keeping a and the first two kana.
    box().commit();
    EXPECT_EQ(reports(), "input:a\xE3\x81\x8B\xE3\x81\xAA");
}

// Editing keys work at the insertion point, a composed character at a time;
// moving reports nothing, and neither does a key with nothing to delete.
TEST_F(InputBox, EditingKeysWorkAtTheInsertionPoint) {
    using Move = KLTextInput::CaretMove;
    // The caret starts at the end, 3, and two moves left put it at 1, between a and b.
    show("{defaultValue: 'abc', maxLength: 20, multiple: false}");
    box().moveCaret(Move::Left);
    box().moveCaret(Move::Left);
    EXPECT_EQ(box().getCaret(), 1u);
    box().type("X");
    EXPECT_EQ(box().getCaret(), 2u);
    // Backward removes X, leaving the caret at 1, then forward removes b, giving ac.
    box().deleteBackward();
    box().deleteForward();
    EXPECT_EQ(reports(), "input:aXbc|input:abc|input:ac");
    // At the start nothing lies behind the caret, and at the end nothing lies ahead. Right at the
    // end stays at 2, so none of these moves reports.
    box().moveCaret(Move::LineStart);
    box().deleteBackward();
    box().moveCaret(Move::LineEnd);
    box().deleteForward();
    box().moveCaret(Move::Right);
    EXPECT_EQ(reports(), "input:aXbc|input:abc|input:ac");
    EXPECT_EQ(box().getCaret(), 2u);
    // The two code points of the emoji take caret positions 2 to 4. Left steps over both, back to
    // 2, and deleteForward removes both.
    box().type("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, medium skin tone
    box().moveCaret(Move::Left);
    EXPECT_EQ(box().getCaret(), 2u);
    box().deleteForward();
    EXPECT_EQ(box().getText(), "ac");
    // A click between the two code points of the emoji lands before it.
    box().type("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // Position 3 falls inside the emoji and is moved to 2.
    box().setCaret(3);
    EXPECT_EQ(box().getCaret(), 2u);
    // Positions past the end clamp to 4, the length of the text in code points.
    box().setCaret(100);
    EXPECT_EQ(box().getCaret(), 4u);
    box().deleteBackward();
    EXPECT_EQ(box().getText(), "ac");
}

TEST_F(InputBox, HomeAndEndKeepToTheLineInATextView) {
    using Move = KLTextInput::CaretMove;
    // The caret opens at the end of ab, newline, cd, which is 5. LineStart goes to 3, after the
    // newline. Left crosses the newline to 2, and from there LineStart and LineEnd keep to the
    // first line, 0 and 2.
    show("{defaultValue: 'ab\\ncd', maxLength: 20, multiple: true}");
    EXPECT_EQ(box().getCaret(), 5u);
    box().moveCaret(Move::LineStart);
    EXPECT_EQ(box().getCaret(), 3u);
    box().moveCaret(Move::Left);
    EXPECT_EQ(box().getCaret(), 2u);
    box().moveCaret(Move::LineStart);
    EXPECT_EQ(box().getCaret(), 0u);
    box().moveCaret(Move::LineEnd);
    EXPECT_EQ(box().getCaret(), 2u);
}

// Typing into the middle of a full box keeps what was typed and cuts the end.
TEST_F(InputBox, TypingIntoAFullBoxCutsItsEnd) {
    show("{defaultValue: 'abcde', maxLength: 5, multiple: false}");
    box().moveCaret(KLTextInput::CaretMove::Left);
    box().moveCaret(KLTextInput::CaretMove::Left);
    // With the caret at 3 in abcde, X goes in there. abcXde is six long, so cutting to 5 drops the
    // final e, and the caret sits after X at 4.
    box().type("X");
    EXPECT_EQ(reports(), "input:abcXd");
    EXPECT_EQ(box().getCaret(), 4u);
}

TEST_F(InputBox, ConfirmHoldKeepsTheBoxOpen) {
    // With confirmHold, the box reports confirm and stays open.
    show("{defaultValue: 'hi', maxLength: 10, multiple: false, confirmHold: true}");
    box().pressConfirm();
    EXPECT_EQ(reports(), "confirm:hi");
    EXPECT_TRUE(box().isOpen());
    // Without confirmHold, a confirm is followed by complete and the box closes.
    show("{defaultValue: 'ho', maxLength: 10, multiple: false, confirmHold: false}");
    box().pressConfirm();
    EXPECT_EQ(reports(), "confirm:hi|confirm:ho|complete:ho");
    EXPECT_FALSE(box().isOpen());
}

TEST_F(InputBox, ReturnKeyCompletesAOneLineBoxAndBreaksALineInATextView) {
    // In a text view, Return inserts a newline and reports it as input.
    show("{defaultValue: 'a', maxLength: 10, multiple: true}");
    box().pressReturn();
    EXPECT_EQ(reports(), "input:a\n");
    EXPECT_TRUE(box().isOpen());
    // In a one-line box, Return completes and closes the box without a confirm report.
    show("{defaultValue: 'b', maxLength: 10, multiple: false}");
    box().pressReturn();
    EXPECT_EQ(reports(), "input:a\n|complete:b");
    EXPECT_FALSE(box().isOpen());
}

TEST_F(InputBox, HideReportsNothing) {
    show("{defaultValue: 'a', maxLength: 10, multiple: false}");
    // After hideInputBox, typing and confirm reach no handler.
    eval("jsb.hideInputBox()");
    EXPECT_FALSE(box().isOpen());
    box().type("b");
    box().pressConfirm();
    EXPECT_EQ(reports(), "");
}

TEST_F(InputBox, ATouchOnTheViewCompletesAndDoesNotReachTheScripts) {
    show("{defaultValue: 'a', maxLength: 10, multiple: false}");
    // A tap on the view while the box is open completes the box and is kept from the scripts'
    // touch handler.
    box().tapView();
    EXPECT_EQ(reports(), "complete:a");
    EXPECT_EQ(eval("touches").toInt32(), 0);
    // Closed: touches are the scripts' again.
    const std::vector<KLTouch> touch{{42, 1.0f, 1.0f}};
    // A touch with id 42 at (1, 1), begun and ended.
    app->getView()->touchesBegan(touch);
    app->getView()->touchesEnded(touch);
    EXPECT_EQ(eval("touches").toInt32(), 1);
}

TEST_F(InputBox, PuttingTheKeyboardAwayClosesTheBox) {
    show("{defaultValue: 'a', maxLength: 10, multiple: false}");
    // Dismissing the keyboard completes the box with its text.
    box().dismissKeyboard();
    EXPECT_EQ(reports(), "complete:a");
    EXPECT_FALSE(box().isOpen());
}

TEST_F(InputBox, AReplacedHandlerIsTheOneCalled) {
    show("{defaultValue: '', maxLength: 10, multiple: false}");
    box().type("a");
    // The replacement receives input:ab, and the first handler receives nothing more.
    eval("var second = []; jsb.onTextInput = function (e, t) { second.push(e + ':' + t); };");
    box().type("b");
    EXPECT_EQ(reports(), "input:a");
    EXPECT_EQ(eval("second.join('|')").toString(), "input:ab");
    // With a value that is not a function, typing still edits the text.
    eval("jsb.onTextInput = 'not a function'");
    box().type("c");
    EXPECT_EQ(box().getText(), "abc");
}

TEST_F(InputBox, AHandlerMayOpenTheNextBoxWhenOneCompletes) {
    // The handler opens a new box from inside the completion report.
    eval("jsb.onTextInput = function (e, t) { reports.push(e + ':' + t); if (e === 'complete') "
         "jsb.showInputBox({defaultValue: 'next', maxLength: 10, multiple: false}); };");
    show("{defaultValue: 'first', maxLength: 10, multiple: false}");
    box().pressReturn();
    // The completion does not close the box that its handler opened.
    EXPECT_TRUE(box().isOpen());
    EXPECT_EQ(box().getText(), "next");
}

// A touch closes a box whose keyboard still holds keys for it, a Return
// among them: the Return completes the box, whose handler opens the next.
// That one was not touched, and stays open.
TEST_F(InputBox, ABoxOpenedAsTheLastOneTakesItsKeysIsNotCompletedWithIt) {
    // HeldReturn stands for a keyboard that still holds keys when typing is finished. On its first
    // finishTyping call it types x and presses Return, and exchange clears holding, so any later
    // call does nothing.
    struct HeldReturn : KLTextInput::Presenter {
        void present(const KLTextInput&) override {}
        void finishTyping() override {
            if (std::exchange(holding, false)) {
                KLTextInput::shared().type("x");
                KLTextInput::shared().pressReturn();
            }
        }
        bool holding = true;
    } presenter;
    eval("jsb.onTextInput = function (e, t) { reports.push(e + ':' + t); if (e === 'complete') "
         "jsb.showInputBox({defaultValue: 'next', maxLength: 10, multiple: false}); };");
    show("{defaultValue: 'first', maxLength: 10, multiple: false}");
    box().setPresenter(&presenter);
    // The tap asks the presenter to finish typing. The held x and Return complete the first box as
    // firstx, and the handler opens next, which the tap's own completion must leave open.
    box().tapView();
    // The presenter lives on this stack frame, so the shared box drops it before the test ends.
    box().setPresenter(nullptr);
    EXPECT_EQ(reports(), "input:firstx|complete:firstx");
    EXPECT_TRUE(box().isOpen());
    EXPECT_EQ(box().getText(), "next");
}

TEST_F(InputBox, TypedPasswordsAreNeverPrinted) {
    // Both streams are captured around the whole password entry.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show("{defaultValue: '', maxLength: 20, multiple: false, inputType: 'password'}");
    box().type("hunter2");
    box().pressConfirm();
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_TRUE(box().isSecureEntry());
    // The password reaches the scripts' reports but is never printed.
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
    EXPECT_EQ(reports(), "input:hunter2|confirm:hunter2|complete:hunter2");
}

TEST_F(InputBox, ReturnKeyAndKeyboardFollowTheOptions) {
    show("{defaultValue: '', maxLength: 5, multiple: false, confirmType: 'go', inputType: 'email'}");
    EXPECT_EQ(box().getReturnKey(), KLTextInput::ReturnKey::Go);
    EXPECT_EQ(box().getKeyboardType(), KLTextInput::KeyboardType::EmailAddress);
    EXPECT_EQ(box().getConfirmTitle(), "go");
    show("{defaultValue: '', maxLength: 5, multiple: false, confirmType: 'later', inputType: 'odd'}");
    // Unknown confirmType and inputType values leave the return key and keyboard as the previous
    // show set them, and do not turn on secure entry.
    EXPECT_EQ(box().getReturnKey(), KLTextInput::ReturnKey::Go);
    EXPECT_EQ(box().getKeyboardType(), KLTextInput::KeyboardType::EmailAddress);
    EXPECT_FALSE(box().isSecureEntry());
}

TEST_F(InputBox, TheBoxSitsAtTheBottomOfTheSafeArea) {
    // The view is 100 x 50 points.
    keel::LinuxAppConfig& config = keel::LinuxAppConfig::current();
    // With systemVersion 15.0, the safe-area insets shape the frame.
    config.systemVersion = "15.0";
    keel::DeviceLinux::setSafeAreaInsets(keel::Vec4(0, 10, 0, 20));
    show("{defaultValue: '', maxLength: 5, multiple: false}");
    EXPECT_EQ(box().getFrame(), keel::Rect(10, 10, 90, 40));
    // Landscape orientation with a text view frames the box differently.
    keel::DeviceLinux::setInterfaceOrientation(keel::DeviceLinux::InterfaceOrientation::LandscapeLeft);
    show("{defaultValue: '', maxLength: 5, multiple: true}");
    EXPECT_EQ(box().getFrame(), keel::Rect(0, -70, 80, 120));
    // With systemVersion 10.0 the insets are not applied, and the frame spans the full width of
    // 100 points.
    config.systemVersion = "10.0";
    show("{defaultValue: '', maxLength: 5, multiple: false}");
    EXPECT_EQ(box().getFrame(), keel::Rect(0, 10, 100, 40));
    config.systemVersion.clear();
    // The window grows: the open box moves down with the view's bottom.
    app->getView()->setFrameSize(100, 80);
    box().viewDidResize();
    // The view grew by 30 points, from 50 to 80, so the frame's y moves from 10 to 40 while its
    // size stays the same.
    EXPECT_EQ(box().getFrame(), keel::Rect(0, 40, 100, 40));
    // The view goes back to 100 x 50 for later tests.
    app->getView()->setFrameSize(100, 50);
}

// What a script gives showInputBox and updateInputBoxRect is checked.
TEST_F(InputBox, OptionsAreChecked) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"jsb.showInputBox({maxLength: 5, multiple: false})", "defaultValue is invalid!"},
        {"jsb.showInputBox({defaultValue: '', maxLength: '5', multiple: false})", "maxLength is invalid!"},
        {"jsb.showInputBox({defaultValue: '', maxLength: 5, multiple: false, width: 'wide'})", "width is invalid!"},
        {"jsb.showInputBox({defaultValue: '', maxLength: 5, multiple: false, confirmHold: undefined})",
         "confirmHold is invalid!"},
        {"jsb.showInputBox('text')", "defaultValue is invalid!"},
        {"jsb.showInputBox()", "wrong number of arguments: 0, was expecting 1"},
        {"jsb.updateInputBoxRect(1, 2, 3)", "wrong number of arguments: 3, was expecting 4"},
        {"jsb.updateInputBoxRect(1, 'y', 3, 4)", "y is invalid!"},
    };
    // Every bad call prints its message from jsb_global on standard error and leaves the box
    // closed.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        eval(c.call);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.call << "\n" << err;
        EXPECT_NE(err.find("scripting/js-bindings/manual/jsb_global"), std::string::npos) << err;
        EXPECT_FALSE(box().isOpen()) << c.call;
    }
    testing::internal::CaptureStderr();
    // A valid call with an extra originX, then a rect update with four numbers, prints nothing and
    // opens the box.
    eval("jsb.showInputBox({defaultValue: 'ok', maxLength: 5, multiple: false, originX: 3});"
         "jsb.updateInputBoxRect(1, 2, 3, 4)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(box().isOpen());
    EXPECT_EQ(box().getText(), "ok");
}

} // namespace
} // namespace keeltest
