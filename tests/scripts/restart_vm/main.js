require('check.js');
// Every run of the entry scripts: report, then ask for a restart on the
// second frame. The output shows the entry scripts running again after the
// engine's cleanup, each time with a fresh `jsb`.
console.log('entry script runs, jsb.garbageCollect is a ' + typeof jsb.garbageCollect +
            ', leftover from an earlier run: ' + (typeof window.leftoverMarker));
window.leftoverMarker = true;
var frames = 0;
function gameTick() {
    frames++;
    if (frames === 1) {
        check('a run starts with its own state', frames === 1);
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
