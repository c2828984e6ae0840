// Runs in a window with the user's input method's server (uim-xim) on the X
// server. The box opens through it and takes a typed key; then the server
// stops answering. Paused, the game closes the box, which waits on the
// server in Xlib; keel gets SIGTERM. The wait holds the loop, and Xlib does
// not return from it even on a cut connection: keel says in one line that
// it waited on its input method and ends with the status of a stop it
// could not answer, without blaming the script.
require('webgl.js');
var frames = 0;
var shown = false;
jsb.onTextInput = function (event, text) { console.log('report: ' + event + ' ' + JSON.stringify(text)); };
jsb.onTouchStart = function () {
    shown = true;
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box shown');
};
jsb.onPause = function () {
    // Focus moves at start-up too, before any box.
    if (!shown) {
        return;
    }
    shown = false;
    console.log('closing the box');
    jsb.hideInputBox();
    console.log('box closed');
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
