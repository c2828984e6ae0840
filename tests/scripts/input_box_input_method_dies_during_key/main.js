require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// stops answering, a key is typed and sent to it, and it is killed while
// keel waits for its answer (as when it crashes). The key it never answered
// is read by the locale's own input method once it is gone, before the next
// key, which types there too.
function gameTick() {
    drawFrame();
    endWhenReported(3, 'what was typed, as it was typed', 'a, ab, abc');
}
