require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that answers no key, but commits "t" every second on its own.
// Its commits tell nothing of how it answers keys: the keys after the first
// wait for its answer. They wait a few seconds, then reach the box through
// the locale's own input method, in order, among the server's "t"s. The
// first key, sent before the commits, is left out: they may be its text.
boxMaxLength = 40;

function gameTick() {
    drawFrame();
    var keys = reports.length > 0 ? reports[reports.length - 1].replace(/t/g, '') : '';
    if (keys.length >= 2) {
        reports = [];
        checkEqual('the keys the server did not get, among its own commits', keys, 'bc');
        finish();
        close();
    }
}
