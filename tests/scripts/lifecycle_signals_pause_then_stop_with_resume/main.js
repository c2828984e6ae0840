require('check.js');
// A pause taken on its own during a busy frame, then a stop and a resume
// that wait together (see "signals"): keel cannot tell whether the resume
// came before the stop, and does not take it, so the game hears the pause
// it asked for before the end.
jsb.onPause = function () {
    console.log('paused');
    check('the pause comes before the end', true);
    finish();
};
jsb.onResume = function () {
    console.log('resumed');
};
var frames = 0;
function gameTick() {
    // Long frames: the loop does not turn between the pause and the stop.
    var until = Date.now() + 200;
    while (Date.now() < until) {
    }
    if (++frames === 3) {
        console.log('running');
    }
}
