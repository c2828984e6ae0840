require('check.js');
// A rate of 0 means the display's own rate; a negative one is refused with a
// log line. Neither may stop the frames: --frames ends the run only if they go on.
jsb.setPreferredFramesPerSecond(0);
var frames = 0;
function gameTick() {
    frames++;
    if (frames === 5) {
        console.log('asking for a rate of -5');
        jsb.setPreferredFramesPerSecond(-5);
    } else if (frames === 20) {
        check('frames go on after the rates 0 and -5', true);
        finish();
    }
}
