require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that takes 700 ms over each key and answers nothing meanwhile.
// The game is paused by a signal (onPause hides the box) while the server
// is still on the second key: the pause comes once the box has the
// server's word on it, so the hidden box's last report holds both keys as
// the server typed them.
boxMaxLength = 40;
jsb.onPause = function () {
    if (!boxShown) {
        return;
    }
    jsb.hideInputBox();
    console.log('box hidden');
    checkEqual('the reports before the pause', reports.join(', '), 'S38, S38S56');
    finish();
    close();
};

function gameTick() {
    drawFrame();
}
