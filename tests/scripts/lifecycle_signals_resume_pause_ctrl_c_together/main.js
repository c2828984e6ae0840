require('check.js');
// A resume, a pause and a Ctrl-C sent while keel is stopped (see "signals"),
// so that all three wait together when keel takes them: the resume is not
// taken with a stop, and the pause is heard last, before the end. Each
// change prints the summary of what the game heard last: the last one is
// the verdict.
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
