require('webgl.js');
require('typed_box.js');
// As input_box_input_method_stop_while_pause_held, but the pause handler
// the stop delivers never returns: the stop is still the watchdog's to
// answer, so the grace period ends the handler and the app ends with the
// signal's status.
var shown = false;
var showBox = jsb.onTouchStart;
jsb.onTouchStart = function () {
    showBox();
    shown = true;
};
jsb.onPause = function () {
    // The window is not focused at first: that pause is not this test's.
    if (!shown) {
        return;
    }
    console.log('stuck in onPause');
    for (;;) {
    }
};

function gameTick() {
    drawFrame();
}
