require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// stops answering and a key is typed, which waits for it. Nothing else
// does: paused, the game closes the box, which first gets the waiting key,
// read by the locale's input method; resumed, it opens another one and
// goes on drawing; a key typed there waits too. Once the server goes on,
// that key reaches the open box, and what the server makes of the key
// typed into the closed box reaches none. The server stops again, and keel
// ends in order at SIGTERM.
var secondBoxAt = 0;

function gameTick() {
    drawFrame();
    if (boxes === 2 && secondBoxAt === 0) {
        secondBoxAt = frames;
    }
    if (secondBoxAt > 0 && frames === secondBoxAt + 30) {
        console.log('drew 30 frames with the box open');
    }
    if (reports.length === 3) {
        reports.push('done');
        checkEqual('what was typed, before the server stopped and after it went on', reports.slice(0, 3).join(', '),
                   'a, ab, c');
        finish();
    }
}
