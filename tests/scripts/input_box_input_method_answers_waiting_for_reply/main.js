require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that answers each key with the synchronous flag, as IMdkit's
// servers do, and loses a key that comes before the client replied to its
// answer, as gcin does. Keys typed at once reach it one at a time, each once
// the one before was answered, and none is lost.
function gameTick() {
    drawFrame();
    endWhenReported(3, 'typed at once, answered one by one', 'S38, S38S56, S38S56S54');
}
