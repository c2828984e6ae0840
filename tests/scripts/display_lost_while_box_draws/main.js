require('webgl.js');
// Runs in a window under its own X server. A multi-line text-input box as
// large as the window, with a long text, is shown and hidden on alternate
// frames when the X server goes, so that the loss often comes while the box
// is drawn: keel ends with the one-line reason and status 1 through its
// orderly clean-up, with no line from Xlib.
var frames = 0;
function gameTick() {
    ++frames;
    clearView(320, 240, 0, 1, 0);
    if (frames > 3) {
        if (frames % 2 === 0) {
            jsb.hideInputBox();
        } else {
            jsb.showInputBox({defaultValue: new Array(200).join('line of text ' + frames + '\n'), maxLength: 100000,
                              multiple: true, originX: 0, originY: 0, width: 320, height: 240});
        }
    }
    if (frames === 5) {
        console.log('ready');
    }
}
