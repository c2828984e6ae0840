require('check.js');
// A pause and a stop sent back to back (see "signals"): the pause was sent
// first, so the game hears it before the app ends.
jsb.onPause = function () {
    console.log('paused');
    check('the pause comes before the end', true);
    finish();
};
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        console.log('running');
    }
}
