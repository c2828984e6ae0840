require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that commits "S<keycode>" for each key, stopped before keel
// reaches it. Keys typed while keel waits for it are read by the locale's
// own input method a few seconds later at most, in order. Once the server
// goes on, keel reaches it, and the next key types through it.
function gameTick() {
    drawFrame();
    endWhenReported(3, 'typed while the server was stopped, then through it', 'a, ab, abS54');
}
