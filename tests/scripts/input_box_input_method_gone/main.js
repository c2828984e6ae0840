require('check.js');
require('webgl.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// ends, as when it is updated. The game is paused, closes the box and goes
// on. A box opened afterwards types through the locale's own input method,
// and the game ends with that box open.
var frames = 0;
var shown = false;
var boxes = 0;
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(event + ' ' + JSON.stringify(text));
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
};
jsb.onTouchStart = function () {
    shown = true;
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box ' + (++boxes) + ' shown');
};
jsb.onPause = function () {
    // Focus moves at start-up too, before any box.
    if (!shown) {
        return;
    }
    shown = false;
    jsb.hideInputBox();
    console.log('box closed');
};
jsb.onResume = function () { console.log('resumed'); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
    if (reports.length === 2) {
        reports.push('done');
        checkEqual('what was typed, with the server and after it', reports.slice(0, 2).join(', '),
                   'input "a", input "b"');
        finish();
        close();
    }
}
