require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes 700 ms over each key, answering in order, and hangs
// at the third. Its answer to "a" has keel send it keys as they come: "bcd"
// all reach it before its text for b, which comes before its reply to b, so
// that text cannot be c's or d's. Killed then, it leaves c and d, which the
// locale's own input method reads, in order, as it reads the next key.
function gameTick() {
    drawFrame();
    endWhenReported(5, 'the keys after the one the server answered', 'S38, S38S56, S38S56c, S38S56cd, S38S56cde');
}
