require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes no key until its trigger key, Control+space, turns
// it on; then it commits "S<keycode>" for each key. Before, keys type
// through the locale's own input method; keel tells the server of the
// trigger key, which types nothing, and the next key goes to the server.
function gameTick() {
    drawFrame();
    endWhenReported(2, 'typed before and after the trigger key', 'a, aS56');
}
