require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im). Each box gets the answers to the keys typed into it and to no
// others:
// - the server commits "S<keycode>" for each key; it stops answering while
//   a key typed into box 1 waits, box 1 closes (with that key, read by the
//   locale's input method) and box 2 opens; going on, it commits for that
//   key, which reaches no box, then for a key typed into box 2;
// - a server started again under the name hands every key back with X time
//   0, as keys a server makes up; the key typed into box 2 reaches it, and
//   so does one typed into box 3 after box 2 closed.
function gameTick() {
    drawFrame();
    endWhenReported(5, 'what each box got', 'S38, S38b, S54, S54d, e');
}
