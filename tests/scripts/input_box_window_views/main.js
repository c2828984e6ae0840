require('check.js');
require('webgl.js');
// Runs in a 320x240 window at content scale 2 (160x120 points) under its own
// X server. A password field gets typed into; when its confirm button is
// clicked (it holds the box open) the game shows the box again while it is
// open, as a text view with a long text that wraps; a Return and one more
// character later the game hides it.
// Keys typed after that reach nothing; a click reaches the game. Nothing
// prints the password.
var reports = [];
var frames = 0;
var shown = false;
var hiddenAtFrame = -1;
var showTextView = false;

jsb.onTextInput = function (event, text) {
    var password = reports.length < 5;
    reports.push(event + ' ' + (password ? text.length + ' characters' : JSON.stringify(text)));
    console.log('report ' + reports.length + ': ' + reports[reports.length - 1]);
    if (event === 'confirm') {
        checkEqual('the password as typed', text, 'HW' + 'HW');
        showTextView = true;
    } else if (reports.length === 7) {
        jsb.hideInputBox();
        hiddenAtFrame = frames;
    }
};
jsb.onTouchStart = function () {
    checkEqual('reports', reports.join(', '), [
        'input 1 characters', 'input 2 characters', 'input 3 characters', 'input 4 characters',
        'confirm 4 characters',
        'input "MWMW MWMW MWMW\\n"', 'input "MWMW MWMW MWMW\\nx"',
    ].join(', '));
    finish();
    console.log('touched');
};

function gameTick() {
    ++frames;
    clearView(320, 240, 1, 0, 0);
    if (!shown && frames >= 3) {
        shown = true;
        jsb.showInputBox({defaultValue: '', maxLength: 20, multiple: false, inputType: 'password',
                          confirmType: 'go', confirmHold: true});
        console.log('password open');
    }
    if (showTextView) {
        showTextView = false;
        jsb.showInputBox({defaultValue: 'MWMW MWMW MWMW', maxLength: 40, multiple: true, confirmType: 'next'});
        console.log('text view open');
    }
    // Two frames drawn since the box went: the window shows the game alone.
    if (hiddenAtFrame >= 0 && frames === hiddenAtFrame + 2) {
        console.log('game alone');
    }
}
