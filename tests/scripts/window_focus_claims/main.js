require('check.js');
require('webgl.js');
// Runs in a window under its own X server. Another program sends the window
// a FocusOut, and later, while the window really has no focus, a FocusIn,
// both of its own making: only the X server's own focus changes pause and
// resume the game. At each click the game notes what it has heard so far;
// it finishes once the window really has the focus again and frames run.
var frames = 0;
var heard = [];
var atTouches = [];
var done = false;
jsb.onPause = function () { heard.push('pause'); };
jsb.onResume = function () { heard.push('resume'); };
jsb.onTouchStart = function () {
    atTouches.push(heard.join(',') || 'nothing');
    console.log('touch ' + atTouches.length);
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
    if (atTouches.length === 2 && !done) {
        done = true;
        checkEqual('what the game heard at each click', atTouches.join(' | '), 'nothing | pause');
        checkEqual('what the game heard in all', heard.join(','), 'pause,resume');
        finish();
        close();
    }
}
