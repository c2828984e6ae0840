require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that hands every key back, taking 300 ms over each. A click
// opens a one-line box, and the game opens the next each time one
// completes, as a chat does for its next line. Keys typed at once, a line,
// Return, a line, Return, reach the server before it answered the first
// Return: the keys after a Return are the next box's, and neither box is
// completed by a key typed into the other.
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
    endWhenReported(7, 'two lines, each in its box', '0, 0a, 0ab, 0ab, c, cd, cd');
}
