require('check.js');
// A resume, a pause and a Ctrl-C sent back to back (see "signals"): however
// many of them wait together when keel takes them, the pause was the last
// change asked for before the stop, so the game hears it last, before the
// end. Each change prints the summary of what the game heard last: the last
// one is the verdict.
var heard = 'nothing';
function report() {
    passed = 0;
    failed = 0;
    check('the pause is the last change heard', heard === 'paused');
    finish();
}
jsb.onPause = function () {
    console.log('paused');
    heard = 'paused';
    report();
};
jsb.onResume = function () {
    console.log('resumed');
    heard = 'resumed';
    report();
};
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        console.log('running');
        report();
    }
}
