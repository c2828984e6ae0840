require('webgl.js');
// Runs in a window under its own X server. Another program grabs the X
// server and, within its grab, changes the keyboard map, which the server
// tells keel; then keel gets SIGTERM. Reading the new map may wait on the
// grabbed server: whatever waits on it (the map, the loop or the app's end)
// is cut once the grace period is over, with one line, and no script is
// blamed.
var frames = 0;
function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
