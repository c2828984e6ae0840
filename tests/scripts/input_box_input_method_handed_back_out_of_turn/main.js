require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that hands "a" back as it came, which has keel send it keys as
// they come. It answers nothing of "bcd" but "d", which it hands back at
// once, out of turn, before it replied to "b"; then it is killed. "d" names
// itself: it is the server's answer to "d", not to "b". So "b" and "c",
// which it never answered, are read by the locale's own input method, in
// order, and "d" is not read a second time.
function gameTick() {
    drawFrame();
    endWhenReported(5, 'the keys the server handed back and those it never answered', 'a, ad, adb, adbc, adbce');
}
