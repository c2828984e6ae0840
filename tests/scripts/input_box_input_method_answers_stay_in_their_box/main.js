require('check.js');
require('webgl.js');
// Runs in a window with a small input method's server of the test driver's
// (named im). Each box gets the answers to the keys typed into it and to no
// others:
// - the server commits "S<keycode>" for each key; it stops answering while
//   a key typed into box 1 waits, box 1 closes and box 2 opens; going on,
//   it commits for that key, which reaches no box, then for a key typed
//   into box 2;
// - a server started again under the name hands every key back with X time
//   0, as keys a server makes up; the key typed into box 2 reaches it, and
//   so does one typed into box 3 after box 2 closed.
var frames = 0;
var shown = false;
var boxes = 0;
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(text);
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
    if (reports.length === 4) {
        checkEqual('what each box got', reports.join(', '), 'S38, S54, S54d, e');
        finish();
        close();
    }
};
jsb.onTouchStart = function () {
    shown = true;
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box ' + (++boxes) + ' shown');
};
jsb.onPause = function () {
    if (!shown) {
        return;
    }
    shown = false;
    jsb.hideInputBox();
    console.log('box closed');
};
jsb.onResume = function () { console.log('resumed'); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
