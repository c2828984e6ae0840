require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// stops answering, a key is typed and sent to it, and it is killed while
// keel waits for its answer (as when it crashes). The game goes on: the
// next key types through the locale's own input method. The key sent to
// the dead server is lost with it, unless keel heard of its end first.
function gameTick() {
    drawFrame();
    if (reports.length === 2) {
        reports.push('done');
        checkEqual('typed through the server', reports[0], 'a');
        check('typed after the server went', /^ab?c$/.test(reports[1]), reports[1]);
        finish();
        close();
    }
}
