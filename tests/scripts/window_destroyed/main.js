require('check.js');
require('webgl.js');
// Runs in a window under its own X server. The window loses the focus (the
// app goes inactive), then another program destroys it: keel ends by
// itself, as when the window is closed, with no X error.
var frames = 0;
sys.localStorage.setItem('frames', '0');
jsb.onPause = function () { console.log('paused'); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    sys.localStorage.setItem('frames', String(frames));
    if (frames === 3) {
        check('storage works before the window goes', sys.localStorage.getItem('frames') === '3');
        finish();
        console.log('ready');
    }
}
