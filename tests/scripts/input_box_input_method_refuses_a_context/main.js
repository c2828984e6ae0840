require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that refuses the first input context it is asked for and
// makes every later one, committing "S<keycode>" for each key. Box 1, whose
// context it refused, is typed without it; box 2 asks for a context again
// and is typed through it.
function gameTick() {
    drawFrame();
    endWhenReported(2, 'what each box got', 'a, S56');
}
