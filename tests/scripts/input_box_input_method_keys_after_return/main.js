require('check.js');
require('webgl.js');
require('chat_boxes.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that hands every key back, taking 300 ms over each. A click
// opens a one-line box, and the game opens the next each time one
// completes (chat_boxes.js). Keys typed at once, a line,
// Return, a line, Return, reach the server before it answered the first
// Return: the keys after a Return are the next box's, and neither box is
// completed by a key typed into the other.
function gameTick() {
    drawFrame();
    endWhenReported(7, 'two lines, each in its box', '0, 0a, 0ab, 0ab, c, cd, cd');
}
