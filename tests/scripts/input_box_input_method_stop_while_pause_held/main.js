require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that answers the first key and hangs at the second. The game
// is paused by a signal while the box still waits for the server's answer,
// so the pause waits too; SIGTERM comes right after. The stop does not wait:
// it delivers the pause first, so the game hears it (where it saves) before
// the app ends.
jsb.onPause = function () {
    // The window is not focused at first: that pause is not this test's.
    if (!boxShown) {
        return;
    }
    console.log('paused');
    checkEqual('the reports before the pause', reports.join(', '), 'S38');
    finish();
};

function gameTick() {
    drawFrame();
}
