require('check.js');
require('tone_wav.js');
// No sound device opens (OpenAL Soft is given a driver list that opens
// nothing, see "env"): every preload still answers, false and once, at once
// for a missing file as with sound, else at a later frame. Nothing plays,
// and the engine says once that it has no device, however often it is used.
var A = jsb.AudioEngine;
var fu = jsb.fileUtils || (jsb.fileUtils = jsb.FileUtils.getInstance());

var dir = fu.getWritablePath();
check('the sound is written', fu.writeDataToFile(toneWav(4410), dir + 'good.wav'));
check('the text is written', fu.writeStringToFile('not a sound', dir + 'text.wav'));

var cases = [
    {name: 'a sound', path: dir + 'good.wav', atOnce: false},
    {name: 'a missing file', path: dir + 'missing.wav', atOnce: true},
    {name: 'a file that is no sound', path: dir + 'text.wav', atOnce: false},
];
cases.forEach(function (c) {
    c.answers = [];
    var inPreload = true;
    A.preload(c.path, function (ok) { c.answers.push(ok + (inPreload ? ' at once' : ' later')); });
    inPreload = false;
    checkEqual(c.name + ': nothing plays', A.play2d(c.path), -1);
});
checkEqual('no duration is known', A.getDurationFromFile(dir + 'good.wav'), -1);

var frames = 0;
function gameTick() {
    if (++frames === 10) {
        cases.forEach(function (c) {
            checkEqual(c.name + ': one answer', c.answers.join(), 'false ' + (c.atOnce ? 'at once' : 'later'));
        });
        finish();
    }
}
