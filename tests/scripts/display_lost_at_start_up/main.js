require('webgl.js');
// Runs in a window under its own X server, which goes as soon as the window
// appears: while the GL view is still being set up, or before or after the
// scripts start. keel ends with the one-line reason and status 1 whenever
// the display went.
function gameTick() {
    clearView(200, 160, 0, 1, 0);
}
