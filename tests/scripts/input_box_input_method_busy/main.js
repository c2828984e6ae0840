require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes 700 ms over each key and answers nothing meanwhile,
// one key after another. Six keys typed at once are answered over four
// seconds, each in its turn: a server that answers is not stalled, however
// long the last key waits, and every key reaches the box through it.
boxMaxLength = 40;

function gameTick() {
    drawFrame();
    endWhenReported(6, 'typed at once, answered one after another',
                    'S38, S38S56, S38S56S54, S38S56S54S40, S38S56S54S40S26, S38S56S54S40S26S41');
}
