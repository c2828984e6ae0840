require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server, which composes in the locale keel opens it in. A dead key and a
// compose sequence type one character each through the server; once it is
// gone, the same keys type one each through the locale's own input method.
function gameTick() {
    drawFrame();
    endWhenReported(4, 'composed once each, by the server, then without it', 'é, é©, é©ü, é©üæ');
}
