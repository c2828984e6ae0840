require('check.js');
require('webgl.js');
// Runs in a window under its own X server. A text-input box is open, and
// shown again every few frames as a game does when a field is tapped, when
// another program destroys the window (and the box in it): keel ends by
// itself, as when the window is closed, with no X error.
var frames = 0;
var reports = [];
jsb.onTextInput = function (event, text) { reports.push(event + ' ' + text); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
    }
    if (frames > 3 && frames % 5 === 0) {
        jsb.showInputBox({defaultValue: 'y' + frames, maxLength: 10, multiple: false});
    }
    if (frames === 12) {
        checkEqual('nothing reported while the box is shown again', reports.join(', '), '');
        finish();
        console.log('ready');
    }
}
