require('check.js');
require('webgl.js');
// Runs in a window under its own X server, with a text-input box open.
// The window loses the focus (the game pauses, so no frame is drawn after
// the window goes), then another program has the box drawn again and
// destroys the window right after, so keel reads the box's Expose before
// the window's destruction: keel ends by itself, as when the window is
// closed, with no X error.
var frames = 0;
var reports = [];
jsb.onTextInput = function (event, text) { reports.push(event + ' ' + text); };
jsb.onPause = function () { console.log('paused'); };

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
    }
    if (frames === 5) {
        checkEqual('nothing reported while the box is open', reports.join(', '), '');
        finish();
        console.log('ready');
    }
}
