require('webgl.js');
// Runs in a window under its own X server. The game is paused (no frames,
// the loop idle), then another program grabs the X server and keel gets
// SIGTERM: the loop answers at once, and the app's end then waits on the
// display (closing the window takes a round trip). Once the grace period
// is over keel cuts its connection to the display, says so in one line and
// ends with status 143.
var frames = 0;
jsb.onPause = function () { console.log('paused'); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
