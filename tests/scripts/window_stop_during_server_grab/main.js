require('webgl.js');
// Runs in a window under its own X server. Another program grabs the X
// server, so keel's requests (its frames among them) wait; the game is
// paused (a pause from a signal comes after the window's events, which the
// grab holds back too), and its pause handler opens a text-input box, which
// waits on the server too; then keel gets SIGTERM. The loop cannot answer
// while it waits on the display: once the grace period is over keel cuts
// its connection to the display, says so in one line (the script that runs
// meanwhile is not blamed, nor stopped), and ends in order with status 143.
var frames = 0;
jsb.onPause = function () {
    jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
    console.log('box shown');
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
