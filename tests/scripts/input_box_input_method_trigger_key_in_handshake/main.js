require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes no key until its trigger key, Control+space, turns
// it on, and then commits "S<keycode>" for each key. It answers keel's
// first question 2 s late, as a server busy starting: the trigger key and
// a key typed meanwhile wait for it, so the server is turned on and the
// key types through it.
function gameTick() {
    drawFrame();
    endWhenReported(1, 'typed after the trigger key, while keel reached the server', 'S56');
}
