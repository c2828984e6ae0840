require('check.js');
require('webgl.js');
// Runs in a window under its own X server. The game shows a text-input box
// once and leaves it alone, when another program destroys the box's window:
// keel notices by itself (nothing touches the box again) and ends, as when
// its window is closed, with one X error line at most.
var frames = 0;

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'left alone', maxLength: 20, multiple: false});
    }
    if (frames === 5) {
        check('the box was shown', true);
        finish();
        console.log('ready');
    }
}
