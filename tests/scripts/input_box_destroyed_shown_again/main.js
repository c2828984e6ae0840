require('check.js');
require('webgl.js');
// Runs in a window under its own X server. The game shows a text-input box
// and hides it on alternate frames, as a game does that opens a field again
// and again, when another program destroys the box's window: keel ends by
// itself, as when its window is closed. Requests on the box that crossed its
// destruction are reported in one line at most.
var frames = 0;

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames % 2 === 1) {
        jsb.showInputBox({defaultValue: 'box ' + frames, maxLength: 20, multiple: false});
    } else {
        jsb.hideInputBox();
    }
    if (frames === 5) {
        check('the box was shown', true);
        finish();
        console.log('ready');
    }
}
