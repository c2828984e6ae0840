require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window whose user names an input method's server that exits
// when keel first asks it anything, as a server that crashes while a client
// connects. The box opens, which reaches for the server; the game goes on,
// and keys type through the locale's own input method.
function gameTick() {
    drawFrame();
    if (reports.length === 2) {
        reports.push('done');
        checkEqual('typed after the server went', reports.slice(0, 2).join(', '), 'a, ab');
        finish();
        close();
    }
}
