require('check.js');
require('webgl.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// stops answering and a key is typed, which waits for it. Nothing else
// does: paused, the game closes the box; resumed, it opens another one and
// goes on drawing; a key typed there waits too. Once the server goes on,
// that key reaches the open box, and the one typed into the closed box
// reaches none. The server stops again, and keel ends in order at SIGTERM.
var frames = 0;
var shown = false;
var boxes = 0;
var secondBoxAt = 0;
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(event + ' ' + JSON.stringify(text));
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
    if (reports.length === 2) {
        checkEqual('what was typed, before the server stopped and after it went on', reports.join(', '),
                   'input "a", input "c"');
        finish();
    }
};
jsb.onTouchStart = function () {
    shown = true;
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box ' + (++boxes) + ' shown');
    if (boxes === 2) {
        secondBoxAt = frames;
    }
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
    if (secondBoxAt > 0 && frames === secondBoxAt + 30) {
        console.log('drew 30 frames with the box open');
    }
}
