require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that answers no key, but commits "t" every second on its own.
// Its commits answer none of the keys typed: they wait for it a few
// seconds, then reach the box through the locale's own input method, in
// order, among the server's "t"s.
boxMaxLength = 40;

function gameTick() {
    drawFrame();
    var keys = reports.length > 0 ? reports[reports.length - 1].replace(/t/g, '') : '';
    if (keys.length >= 3) {
        reports = [];
        checkEqual('the keys typed, among the server\'s own commits', keys, 'abc');
        finish();
        close();
    }
}
