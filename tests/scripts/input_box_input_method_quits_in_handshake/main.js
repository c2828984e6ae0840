require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window whose user names an input method's server that exits
// when keel first asks it anything, as a server that crashes while a client
// connects. The box opens, which reaches for the server; the game goes on,
// and keys type through the locale's own input method. Then a server of
// that name starts again, one that commits "S<keycode>" for each key: keel
// reaches it, and the next key types through it.
function gameTick() {
    drawFrame();
    endWhenReported(3, 'typed after the server went, then through the one started again', 'a, ab, abS54');
}
