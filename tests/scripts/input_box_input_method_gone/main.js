require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// ends, as when it is updated. The game is paused, closes the box and goes
// on. A box opened afterwards types through the locale's own input method,
// and the game ends with that box open.
function gameTick() {
    drawFrame();
    endWhenReported(2, 'what was typed, with the server and after it', 'a, b');
}
