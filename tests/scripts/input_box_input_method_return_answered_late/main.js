require('check.js');
require('webgl.js');
require('chat_boxes.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that composes as a Hangul engine does: it holds the text of each
// key press but a space and a Return, which commit it; a Return is handed
// back 300 ms late, after the server replied to the request after it, as
// ibus-x11 answers. A chat (chat_boxes.js). Two lines typed
// at once: the keys of the second reach the server in the first box's
// context before it handed that box's Return back, and are composed there;
// as the Return completes the box, they go again to the next box's context,
// so each box gets its own line, whole.
function gameTick() {
    drawFrame();
    endWhenReported(4, 'two lines, each in its box', 'S38S56, S38S56, S54S40, S54S40');
}
