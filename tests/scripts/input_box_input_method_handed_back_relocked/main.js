require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that hands keys back with NumLock and the keyboard group
// turned, as a server that makes them anew from its own idea of them. It
// hands "a" back; of "bcd" it answers nothing but "d", which it hands back
// at once, out of turn; then it is killed. The locks and the group name no
// key: "d" is still the server's answer to "d", so it is not read a second
// time with "b" and "c", which the server never answered.
function gameTick() {
    drawFrame();
    endWhenReported(5, 'the keys the server handed back and those it never answered', 'a, ad, adb, adbc, adbce');
}
