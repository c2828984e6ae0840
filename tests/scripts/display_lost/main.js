require('webgl.js');
// Runs in a window under its own X server, with a text-input box open, when
// the X server goes away: keel ends with a one-line reason and a non-zero
// status, and does not hang.
var frames = 0;
function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
        console.log('ready');
    }
}
