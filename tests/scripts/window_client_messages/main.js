require('check.js');
require('webgl.js');
// Runs in a window under its own X server, with a text-input box open.
// Other programs send client messages that only look like the window
// manager's close request (another message type, the box's window, another
// format): the game goes on, and a click outside the box still closes it.
// Then the close request itself ends the game.
var frames = 0;
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(event + ' ' + text);
    if (event === 'complete') {
        checkEqual('the click outside closed the box', reports.join(', '), 'complete x');
        finish();
        console.log('box closed');
    }
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
    }
    if (frames === 5) {
        console.log('ready');
    }
}
