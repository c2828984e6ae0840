require('check.js');
require('webgl.js');
// Runs in a window under its own X server: 200x160, with a text-input box
// open along its bottom (the box's own window is moved and sized
// inside it). Another program sends the window ConfigureNotify events that
// claim other sizes, none and far more than GL can draw, and a DestroyNotify
// that claims it is gone: only the X server's own reports size the view or
// end the game, and only those about the window itself, so the game goes
// on at 200x160 and its frames still reach the window. A click outside the box, after the claims, closes it; the game
// then clears red.
var frames = 0;
var sizes = [];
var closed = false;
jsb.onResize = function (event) { sizes.push(event.width + 'x' + event.height); };
jsb.onTextInput = function (event) {
    if (event !== 'complete') {
        return;
    }
    checkEqual('no size but the window\'s own reached the game',
               sizes.filter(function (size) { return size !== '200x160'; }).join(', '), '');
    closed = true;
    finish();
    console.log('box closed');
};

function gameTick() {
    ++frames;
    clearView(200, 160, closed ? 1 : 0, closed ? 0 : 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
    }
    if (frames === 5) {
        console.log('ready');
    }
}
