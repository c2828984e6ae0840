require('webgl.js');
// Runs in a window under its own X server, which another program destroys
// as soon as it appears: while the GL view is still being set up, or before
// or after the scripts start. keel ends as when the window is closed
// (status 0), with no X error, whenever the window went.
function gameTick() {
    clearView(200, 160, 0, 1, 0);
}
