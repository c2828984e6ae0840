require('check.js');
require('tone_wav.js');
// Sounds from a script: two WAV files written by the script itself, one
// looping and one short with a finish callback, a preload callback, and the
// loop paused and resumed by the app's lifecycle (SIGUSR1 and SIGUSR2 once
// it plays, see "signals"). Each step waits for the one before; the game
// ends itself once the short sound has finished.
var A = jsb.AudioEngine;
var fu = jsb.fileUtils || (jsb.fileUtils = jsb.FileUtils.getInstance());

var loopPath = fu.getWritablePath() + 'loop.wav';
var shortPath = fu.getWritablePath() + 'short.wav';
check('the loop is written', fu.writeDataToFile(toneWav(13230), loopPath));
check('the short sound is written', fu.writeDataToFile(toneWav(2205), shortPath));

var loaded = [];
A.preload(loopPath, function (ok) { loaded.push(ok); });
var loopId = A.play2d(loopPath, true, 0.5);
checkEqual('a new instance is starting', A.getState(loopId), 0);

var shortId = -1;
var finished = [];
var playing = false;
var pausedState = null;
var resumedState = null;

jsb.onPause = function () {
    // The native pause event comes before the script's handler.
    pausedState = A.getState(loopId);
    console.log('onPause: the loop is in state ' + pausedState);
};
jsb.onResume = function () {
    resumedState = A.getState(loopId);
    console.log('onResume: the loop is in state ' + resumedState);
};

var done = false;
function gameTick() {
    if (done) {
        return;
    }
    if (!playing && A.getState(loopId) === 1) {
        playing = true;
        console.log('playing');
        checkEqual('the volume', A.getVolume(loopId), 0.5);
        check('the duration', Math.abs(A.getDuration(loopId) - 0.3) < 0.001, A.getDuration(loopId));
    }
    if (resumedState !== null && shortId === -1) {
        shortId = A.play2d(shortPath);
        A.setFinishCallback(shortId, function (id, path) {
            finished.push(id + ' ' + path);
            console.log('finished: the short sound\'s callback');
        });
    }
    if (finished.length > 0) {
        done = true;
        // The preload's answer comes on a frame of its own, not before or
        // after the sound starts playing.
        checkEqual('the preload callback said the file decoded', loaded.join(), 'true');
        checkEqual('the lifecycle paused the loop', pausedState, 2);
        checkEqual('the lifecycle resumed the loop', resumedState, 1);
        checkEqual('the finish callback', finished.join(), shortId + ' ' + shortPath);
        checkEqual('the ended sound is gone', A.getState(shortId), -1);
        checkEqual('the loop goes on', A.getState(loopId), 1);
        A.stopAll();
        checkEqual('stopAll', A.getPlayingAudioCount(), 0);
        finish();
        close();
    }
}
