// Runs in a window under its own X server, and gets stuck in a loop that
// copies text to the clipboard: an X request at every turn. Keel gets
// SIGTERM. What holds the loop is the script, not the display: the script
// is stopped, in one line, and no connection is cut.
require('webgl.js');
var frames = 0;
function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('looping');
        for (;;) {
            jsb.copyTextToClipboard('x');
        }
    }
}
