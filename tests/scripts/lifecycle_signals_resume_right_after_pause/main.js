require('check.js');
// A pause and a resume sent back to back, then a stop (see "signals"). The
// resume was asked for last: the game ends active, having heard nothing or
// the pause and then the resume. Each change prints the summary of the state
// it leaves the game in: the last one is the verdict.
var active = true;
function report() {
    passed = 0;
    failed = 0;
    check('the game is active', active);
    finish();
}
jsb.onPause = function () {
    console.log('paused');
    active = false;
    report();
};
jsb.onResume = function () {
    console.log('resumed');
    active = true;
    report();
};
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        console.log('running');
        report();
    }
}
