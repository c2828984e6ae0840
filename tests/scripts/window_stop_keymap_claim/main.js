require('webgl.js');
// Runs in a window under its own X server. Another program grabs the X
// server and, within its grab, sends the window a keyboard mapping change
// of its own making; then keel gets SIGTERM. A made-up change has keel ask
// the server for nothing: whatever waits on the grabbed server then (the
// loop, or the app's end) is cut once the grace period is over, with one
// line, and no script is blamed.
var frames = 0;
function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
