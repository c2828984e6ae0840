require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes 3.5 s over making each input context and answers
// nothing meanwhile. A key typed into box 1 waits for its context; the box
// closes first, and gets the key, read by the locale's input method, in
// its last report. Keel leaves the server after 3 s of silence and asks it
// again, giving it longer this time; a key typed into box 2 meanwhile
// waits for it no more, and is read by the locale's input method at once.
function gameTick() {
    drawFrame();
    endWhenReported(2, 'what each box got', 'a, b');
}
