require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window whose user names an input method's server that serves
// no locale of keel's: keel refuses it, and keys type through the locale's
// own input method. While keel is stopped, that server leaves the server
// list and ends, and one started again under its name (its window most
// likely gets the freed window's id) commits "S<keycode>" for each key:
// keel reaches it, once (the old window's end, read after the new server
// was found, is not the new one's), and the next key types through it.
function gameTick() {
    drawFrame();
    endWhenReported(2, 'typed while refused, then through the server started again', 'a, aS56');
}
