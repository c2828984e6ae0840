require('webgl.js');
require('typed_box.js');
// As input_box_input_method_stop_while_pause_held, but the pause handler
// the stop delivers never returns: the stop is still the watchdog's to
// answer, so the grace period ends the handler and the app ends with the
// signal's status.
jsb.onPause = function () {
    // The window is not focused at first: that pause is not this test's.
    if (!boxShown) {
        return;
    }
    console.log('stuck in onPause');
    for (;;) {
    }
};

function gameTick() {
    drawFrame();
}
