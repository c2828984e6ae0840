require('check.js');
// Driven by real signals (see "signals"): SIGUSR1 pauses, SIGUSR2 resumes,
// and only a change of state reaches the script.
var events = [];
function record(event) {
    events.push(event);
    console.log('lifecycle ' + events.length + ': ' + events.join());
    if (events.length === 3) {
        checkEqual('each signal that changed the state, once, in order', events.join(), 'pause,resume,pause');
        finish();
    }
}
jsb.onPause = function () { record('pause'); };
jsb.onResume = function () { record('resume'); };
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        console.log('running');
    }
}
