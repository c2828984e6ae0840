require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that composes as a Hangul engine does: it holds the text of each
// key press but a space and a Return, which commit it; a Return is handed
// back 300 ms late, after the server replied to the request after it, as
// ibus-x11 answers. A click opens a one-line box, and the game opens the next
// each time one completes, as a chat does for its next line. Two lines typed
// at once: the keys of the second reach the server in the first box's
// context before it handed that box's Return back, and are composed there;
// as the Return completes the box, they go again to the next box's context,
// so each box gets its own line, whole.
var boxes = 0;
function openBox() {
    jsb.showInputBox({defaultValue: '', maxLength: 40, multiple: false, confirmType: 'done'});
    console.log('box ' + (++boxes) + ' shown');
}
jsb.onTouchStart = function () {
    if (boxes === 0) {
        openBox();
    }
};
var reported = jsb.onTextInput;
jsb.onTextInput = function (event, text) {
    reported(event, text);
    if (event === 'complete') {
        openBox();
    }
};

function gameTick() {
    drawFrame();
    endWhenReported(4, 'two lines, each in its box', 'S38S56, S38S56, S54S40, S54S40');
}
